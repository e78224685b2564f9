// The listing run as a whole, as the operator starts it in a board's
// directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/listing_expectations.h"
#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

using namespace std::string_literals;

// Conferences with access levels 10, 10 and 30 in the board's sfmconf.dat.
void WriteConferences(const std::string& board) {
  WriteConferenceFile(board, {ConferenceRecord({.accessLevel = 10, .description = "General"}),
                              ConferenceRecord({.accessLevel = 10, .description = ""}),
                              ConferenceRecord({.accessLevel = 30, .description = "Sysop only"})});
}

// The message area, whose index files give the conferences 3, 0 and 1520
// messages, and an empty display area.
void MakeAreas(const std::string& messageArea, const std::string& displayArea) {
  MakeDirectory(messageArea);
  MakeDirectory(displayArea);
  MakeIndexFile(messageArea, 1, 3 * 16);
  MakeIndexFile(messageArea, 2, 0);
  MakeIndexFile(messageArea, 3, 1520 * 16);
}

// The display area holds the listings of levels 10 and 50, and nothing else;
// level 50's colour file under the name colour50.
void ExpectListingsIn(const std::string& displayArea, const std::string& colour50 = "mglst50.clr") {
  const ExpectedRow row1{"1" + Blanks(10), "General" + Blanks(43), "3" + Blanks(7)};
  const ExpectedRow row2{"2" + Blanks(10), Blanks(50), "0" + Blanks(7)};
  const ExpectedRow row3{"3" + Blanks(10), "Sysop only" + Blanks(40), "1520" + Blanks(4)};
  EXPECT_EQ(ListDirectory(displayArea), colour50 == "mglst50.clr"
                                            ? "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr"
                                            : colour50 + " mglst10.bbs mglst10.clr mglst50.bbs");
  EXPECT_EQ(ReadBytesOfFile(displayArea + "/mglst10.bbs"),
            ExpectedPlainFile({row1, row2}, "3" + Blanks(10)));
  EXPECT_EQ(ReadBytesOfFile(displayArea + "/mglst10.clr"),
            ExpectedColourFile({row1, row2}, "3" + Blanks(10)));
  EXPECT_EQ(ReadBytesOfFile(displayArea + "/mglst50.bbs"),
            ExpectedPlainFile({row1, row2, row3}, "1523" + Blanks(7)));
  EXPECT_EQ(ReadBytesOfFile(displayArea + "/" + colour50),
            ExpectedColourFile({row1, row2, row3}, "1523" + Blanks(7)));
}

// Levels 10 and 50 over the conferences above, with the areas MSGS\ and
// DISP\ in the board's directory as msgs and disp.
class ListingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSettings(board.path(), "MSGS\\", "DISP\\", {"10", "50"});
    WriteConferences(board.path());
    MakeAreas(board / "msgs", board / "disp");
    conferenceFile = ReadBytesOfFile(board / "sfmconf.dat");
  }

  // colour50 is the name level 50's colour file has in the display area: a
  // file that existed under another letter case keeps its name.
  void ExpectListings(const std::string& colour50 = "mglst50.clr") const {
    ExpectListingsIn(board / "disp", colour50);
  }

  // The host board's files are only read.
  void ExpectBoardUnchanged() const {
    EXPECT_EQ(ReadBytesOfFile(board / "sfmconf.dat"), conferenceFile);
    EXPECT_EQ(ListDirectory(board / "msgs"), "sfmsg01.idx sfmsg02.idx sfmsg03.idx");
  }

  ScratchDir board;
  std::string conferenceFile;
};

TEST_F(ListingRun, WritesEveryLevelsFilesAndTheLogLineOnlyWithTheSwitch) {
  const ProgramResult first = RunTallycnf({"-D"}, board.path());
  EXPECT_EQ(first.exitStatus, 0) << first.output;
  ExpectListings();
  ExpectBoardUnchanged();
  EXPECT_EQ(ListDirectory(board.path()), "TALLYCNF.CFG TALLYCNF.LOG disp msgs sfmconf.dat");
  const std::string log = ReadBytesOfFile(board / "TALLYCNF.LOG");
  EXPECT_TRUE(IsRunLogLine(log, "1523")) << log;

  // Without the switch the log is left alone; with it in lower case the
  // next line follows the first.
  const ProgramResult second = RunTallycnf({}, board.path());
  EXPECT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_EQ(ReadBytesOfFile(board / "TALLYCNF.LOG"), log);
  ExpectListings();

  const ProgramResult third = RunTallycnf({"-d"}, board.path());
  EXPECT_EQ(third.exitStatus, 0) << third.output;
  const std::string twoLines = ReadBytesOfFile(board / "TALLYCNF.LOG");
  ASSERT_GT(twoLines.size(), log.size());
  EXPECT_EQ(twoLines.substr(0, log.size()), log);
  EXPECT_TRUE(IsRunLogLine(twoLines.substr(log.size()), "1523")) << twoLines;
  ExpectListings();
}

// The run of every night: over the files of an earlier run, one of them
// longer than its new contents (nothing of its tail may stay), one under
// another letter case (replaced, not doubled), one short, and then over its
// own files again. Each time the area holds exactly the files of a run into
// an empty one, and no temporary.
TEST_F(ListingRun, ReRunOverOldFilesGivesTheFilesOfARunIntoAnEmptyArea) {
  WriteBytesToFile(board / "disp/mglst10.bbs", std::string(20000, 'x'));
  WriteBytesToFile(board / "disp/mglst10.clr", "old\r\n");
  WriteBytesToFile(board / "disp/MGLST50.CLR", std::string(9000, 'y'));

  for (int run = 0; run < 2; ++run) {
    const ProgramResult result = RunTallycnf({}, board.path());
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    ExpectListings("MGLST50.CLR");
  }
  ExpectBoardUnchanged();
}

// Where the process may hold only a few files open (ulimit -n 48), 30
// levels still go into place, a few at a time, both into an empty area and
// over the old files, which are held open too while they are replaced.
TEST_F(ListingRun, AFewOpenFilesAllowedStillWriteEveryLevel) {
  std::vector<std::string> levels;
  for (int level = 10; level < 40; ++level) levels.push_back(std::to_string(level));
  WriteSettings(board.path(), "MSGS\\", "DISP\\", levels);
  const ExpectedRow row1{"1" + Blanks(10), "General" + Blanks(43), "3" + Blanks(7)};
  const ExpectedRow row2{"2" + Blanks(10), Blanks(50), "0" + Blanks(7)};
  const ExpectedRow row3{"3" + Blanks(10), "Sysop only" + Blanks(40), "1520" + Blanks(4)};

  for (int run = 0; run < 2; ++run) {
    const ProgramResult result =
        RunCommand({"/bin/sh", "-c", "ulimit -n 48 && exec \"$0\"", TALLYCNF_BINARY}, board.path());
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    EXPECT_EQ(ListDirectory(board / "disp").size(), 60 * std::string("mglst10.bbs ").size() - 1);
    EXPECT_EQ(ReadBytesOfFile(board / "disp/mglst10.clr"),
              ExpectedColourFile({row1, row2}, "3" + Blanks(10)));
    EXPECT_EQ(ReadBytesOfFile(board / "disp/mglst39.bbs"),
              ExpectedPlainFile({row1, row2, row3}, "1523" + Blanks(7)));
  }
}

// A failure while counting writes no listing file and no log line, and
// leaves the listings of an earlier run as they were.
TEST_F(ListingRun, MissingIndexFileEndsTheRunBeforeAnyListing) {
  WriteBytesToFile(board / "disp/mglst10.bbs", "earlier listing\r\n");
  std::remove((board / "msgs/sfmsg02.idx").c_str());

  const ProgramResult result = RunTallycnf({"-D"}, board.path());

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("\r\nFile not found in module TALLYCNF at address 3200:0010\r\n"),
            std::string::npos)
      << result.output;
  // Standard error names the missing one of the index files, as the
  // program looked for it: MSGS\ found as msgs.
  EXPECT_EQ(result.errors, "tallycnf: msgs/sfmsg02.idx: No such file or directory\n");
  EXPECT_EQ(ListDirectory(board / "disp"), "mglst10.bbs");
  EXPECT_EQ(ReadBytesOfFile(board / "disp/mglst10.bbs"), "earlier listing\r\n");
  EXPECT_EQ(ListDirectory(board.path()), "TALLYCNF.CFG disp msgs sfmconf.dat");
}

// A board without its conference file is not a board with no conferences:
// nothing is created and no listing is replaced.
TEST_F(ListingRun, MissingConferenceFileIsFileNotFoundAndCreatesNothing) {
  std::remove((board / "sfmconf.dat").c_str());

  const ProgramResult result = RunTallycnf({"-D"}, board.path());

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("\r\nFile not found in module TALLYCNF at address 3100:0010\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(ListDirectory(board.path()), "TALLYCNF.CFG disp msgs");
  EXPECT_EQ(ListDirectory(board / "disp"), "");
}

TEST_F(ListingRun, EmptyConferenceFileGivesListingsWithoutRows) {
  WriteConferenceFile(board.path(), {});

  const ProgramResult result = RunTallycnf({"-D"}, board.path());

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  for (const char* level : {"10", "50"}) {
    EXPECT_EQ(ReadBytesOfFile(board / (std::string("disp/mglst") + level + ".bbs")),
              ExpectedPlainFile({}, "0" + Blanks(10)));
    EXPECT_EQ(ReadBytesOfFile(board / (std::string("disp/mglst") + level + ".clr")),
              ExpectedColourFile({}, "0" + Blanks(10)));
  }
  const std::string log = ReadBytesOfFile(board / "TALLYCNF.LOG");
  EXPECT_EQ(log.substr(log.size() - 12), " Found : 0\r\n");
}

// A board under a DOS emulator: its settings name the areas on drive C,
// which the emulator keeps in drive_c beside the board's own files. With
// TALLYCNF_DRIVE_C naming that directory the run writes exactly the
// listings of the same board with relative paths, whichever side has the
// upper-case names, and with or without a backslash behind the colon.
TEST(ListingRunOnAMappedDrive, WritesTheListingsOfTheSameBoardWithRelativePaths) {
  struct Case {
    std::string messageDirectory, displayDirectory;  // under drive_c
    std::string messageArea, displayArea;            // as the settings hold them
  };
  const std::vector<Case> cases = {
      {"BBS/MSGS", "BBS/DISP", "c:\\bbs\\msgs\\", "c:\\bbs\\disp\\"},
      {"bbs/msgs", "bbs/disp", "C:\\BBS\\MSGS\\", "C:\\BBS\\DISP\\"},
      {"BBS/MSGS", "BBS/DISP", "C:BBS\\MSGS\\", "c:bbs\\disp\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messageArea + " " + c.displayArea);
    ScratchDir board;
    WriteSettings(board.path(), c.messageArea, c.displayArea, {"10", "50"});
    WriteConferences(board.path());
    MakeAreas(board / ("drive_c/" + c.messageDirectory), board / ("drive_c/" + c.displayDirectory));
    const ScopedVariable drive("TALLYCNF_DRIVE_C", board / "drive_c");

    const ProgramResult result = RunTallycnf({"-D"}, board.path());

    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.errors, "");
    ExpectListingsIn(board / ("drive_c/" + c.displayDirectory));
    EXPECT_EQ(ListDirectory(board.path()), "TALLYCNF.CFG TALLYCNF.LOG drive_c sfmconf.dat");
    EXPECT_EQ(ListDirectory(board / "drive_c"), c.messageDirectory.substr(0, 3));
    EXPECT_TRUE(IsRunLogLine(ReadBytesOfFile(board / "TALLYCNF.LOG"), "1523"));
  }
}

// A letter without a variable names the host's root, as always, whatever
// other letters are mapped to.
TEST_F(ListingRun, UnmappedDriveLetterNamesTheRoot) {
  std::string root = board.path();
  for (char& c : root) {
    if (c == '/') c = '\\';
  }
  WriteSettings(board.path(), "C:" + root + "\\MSGS\\", "c:" + root + "\\disp\\", {"10", "50"});
  const ScopedVariable other("TALLYCNF_DRIVE_D", "drive_d");

  const ProgramResult result = RunTallycnf({}, board.path());

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.errors, "");
  ExpectListings();
  ExpectBoardUnchanged();
}

// A mapping to a directory that does not exist, or one that is not an
// absolute path (here one that would name drive_c from the board's
// directory), ends the run with "Path not found" at the first name on the
// drive, and standard error names the variable. Nothing is written.
TEST(ListingRunOnAMappedDrive, MissingOrRelativeMappingIsPathNotFoundAndWritesNothing) {
  struct Case {
    std::string value;  // of TALLYCNF_DRIVE_C; "missing" is made absolute
    std::string messageArea;
    std::string report;
    std::string reason;
  };
  const std::string kIndex = "Path not found in module TALLYCNF at address 3200:0010";
  const std::string kDisplay = "Path not found in module TALLYCNF at address 4100:0010";
  const std::vector<Case> cases = {
      {"missing", "C:\\BBS\\MSGS\\", kIndex, "No such file or directory"},
      {"drive_c", "C:\\BBS\\MSGS\\", kIndex, "Not an absolute path"},
      // The message area is relative: the display files are the first
      // names on the drive.
      {"missing", "MSGS\\", kDisplay, "No such file or directory"},
      {"drive_c", "MSGS\\", kDisplay, "Not an absolute path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " " + c.messageArea);
    ScratchDir board;
    WriteSettings(board.path(), c.messageArea, "C:\\BBS\\DISP\\", {"10", "50"});
    WriteConferences(board.path());
    MakeAreas(board / "msgs", board / "disp");
    MakeAreas(board / "drive_c/BBS/MSGS", board / "drive_c/BBS/DISP");
    const std::string value = c.value == "missing" ? board / "missing" : c.value;
    const ScopedVariable drive("TALLYCNF_DRIVE_C", value);

    const ProgramResult result = RunTallycnf({"-D"}, board.path());

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "\r\n" + c.report + "\r\n");
    EXPECT_EQ(result.errors, "tallycnf: TALLYCNF_DRIVE_C=" + value + ": " + c.reason + "\n");
    EXPECT_EQ(ListDirectory(board.path()), "TALLYCNF.CFG disp drive_c msgs sfmconf.dat");
    EXPECT_EQ(ListDirectory(board / "disp"), "");
    EXPECT_EQ(ListDirectory(board / "drive_c/BBS/DISP"), "");
  }
}

// The names and bytes of every file in the directory.
std::vector<std::pair<std::string, std::string>> FilesIn(const std::string& directory) {
  std::vector<std::pair<std::string, std::string>> files;
  std::istringstream names(ListDirectory(directory));
  for (std::string name; names >> name;) {
    files.emplace_back(name, ReadBytesOfFile(directory + "/" + name));
  }
  return files;
}

// A settings file saved by an editor on Linux, or with NUL bytes in it,
// reads as it always did; standard error then says what it held, after the
// run, whether the run completed or not. The report, the files written and
// the exit status are those of a board whose settings read the same with
// CR LF line ends and no NUL bytes, and standard error differs only by the
// lines added at its end.
TEST(ListingRunWithOddSettings, TellsOfLoneLineFeedsAndNulBytesAndChangesNothing) {
  const std::string kLineFeed =
      " ends in LF alone, not CR LF, and runs into the next line as one item;"
      " tallycnf INSTALL or unix2dos gives the file CR LF line ends\n";
  const std::string kNul =
      " holds NUL bytes, which are left out of the item they are in;"
      " a level of NUL bytes alone reads as 0\n";
  const std::string kPrefix = "tallycnf: TALLYCNF.CFG: line ";
  struct Case {
    const char* what;
    std::string settings;      // TALLYCNF.CFG as saved
    std::int64_t hole;         // NUL bytes behind it, left unwritten
    std::string sameReading;   // settings that read the same
    std::string displayFiles;  // the display area after the run
    std::string notes;         // what standard error adds at its end
  };
  const std::vector<Case> cases = {
      {"every line ended by LF: one item, too few", "MSGS\\\nDISP\\\n10\n50\n", 0,
       "MSGS\\DISP\\1050", "", kPrefix + "1" + kLineFeed},
      {"the paths by CR LF, the levels by LF: 1020, as 102030", "MSGS\\\r\nDISP\\\r\n10\n20\n30\n",
       0, "MSGS\\\r\nDISP\\\r\n102030\r\n", "mglst102.bbs mglst102.clr", kPrefix + "3" + kLineFeed},
      {"a path ended by LF: the next is joined to it, and the counting fails",
       "MSGS\\\nDISP\\\r\n10\r\n50\r\n", 0, "MSGS\\DISP\\\r\n10\r\n50\r\n", "",
       kPrefix + "1" + kLineFeed},
      {"a NUL byte in a path", "MSGS\\\r\nDI\0SP\\\r\n10\r\n50\r\n"s, 0,
       "MSGS\\\r\nDISP\\\r\n10\r\n50\r\n", "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr",
       kPrefix + "2" + kNul},
      {"a hole at the end: one more level, 0", "MSGS\\\r\nDISP\\\r\n10\r\n", 1 << 20,
       "MSGS\\\r\nDISP\\\r\n10\r\n\r\n", "mglst00.bbs mglst00.clr mglst10.bbs mglst10.clr",
       kPrefix + "4" + kNul},
      {"both", "MSGS\\\r\nDISP\\\r\n10\r\n50\n\0"s, 0, "MSGS\\\r\nDISP\\\r\n10\r\n50\r\n",
       "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr",
       kPrefix + "4" + kLineFeed + kPrefix + "5" + kNul},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir odd, same;
    for (const ScratchDir* board : {&odd, &same}) {
      WriteConferences(board->path());
      MakeAreas(*board / "msgs", *board / "disp");
    }
    WriteBytesToFile(odd / "TALLYCNF.CFG", c.settings);
    if (c.hole > 0) {
      std::filesystem::resize_file(odd / "TALLYCNF.CFG",
                                   static_cast<std::uintmax_t>(c.hole) + c.settings.size());
    }
    WriteBytesToFile(same / "TALLYCNF.CFG", c.sameReading);

    const ProgramResult told = RunTallycnf({}, odd.path());
    const ProgramResult untold = RunTallycnf({}, same.path());

    EXPECT_EQ(told.exitStatus, untold.exitStatus);
    EXPECT_EQ(told.exitStatus, c.displayFiles.empty() ? 1 : 0) << told.output;
    EXPECT_EQ(told.output, untold.output);
    EXPECT_EQ(told.errors, untold.errors + c.notes);
    EXPECT_EQ(ListDirectory(odd / "disp"), c.displayFiles);
    EXPECT_EQ(FilesIn(odd / "disp"), FilesIn(same / "disp"));
    EXPECT_EQ(ListDirectory(odd.path()), ListDirectory(same.path()));
  }
  // The levels 10 and 50 of the NUL byte's board are the listings of the
  // board above, byte for byte.
  ScratchDir board;
  WriteConferences(board.path());
  MakeAreas(board / "msgs", board / "disp");
  WriteBytesToFile(board / "TALLYCNF.CFG", cases[3].settings);
  EXPECT_EQ(RunTallycnf({}, board.path()).exitStatus, 0);
  ExpectListingsIn(board / "disp");
}

// The terminal's colour index of a PC text colour.
int AnsiOf(int pc) {
  constexpr int kBase[] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kBase[pc & 7] + (pc & 8);
}

// What the operator sees at the end of the run: the box with the last
// conference, its five-digit count blanking the right edge, and the last
// level written over the four cleared cells of the longer one before it.
TEST_F(ListingRun, ProgressBoxOnTheTerminal) {
  WriteSettings(board.path(), "MSGS\\", "DISP\\", {"9999", "7"});
  MakeIndexFile(board / "msgs", 3, 32767 * 16);
  PtyProgram program({"-D"}, board.path());
  ASSERT_EQ(program.WaitForExit(), 0) << program.screen().Dump();
  const VirtualTerminal& screen = program.screen();

  const std::string line = Rep("\u2500", 35);
  EXPECT_EQ(screen.Text(10, 22, 58), "\u250C" + line + "\u2510") << screen.Dump();
  EXPECT_EQ(screen.Text(11, 22, 58), "\u2502 \u25A0 Reading conference    : 3       \u2502");
  EXPECT_EQ(screen.Text(12, 22, 58), "\u2502 \u25A0 Messages found        : 32767    ");
  EXPECT_EQ(screen.Text(13, 22, 58), "\u2502 \u25A0 Writing file for sec  : 7       \u2502");
  EXPECT_EQ(screen.Text(14, 22, 58), "\u2514" + line + "\u2518");

  struct Cell {
    int row, column, foreground;
  };
  const std::vector<Cell> cells = {
      {10, 22, 15}, {10, 57, 15}, {10, 58, 0},  {11, 22, 15}, {11, 26, 14},
      {11, 43, 14}, {11, 48, 15}, {11, 50, 15}, {11, 58, 0},  {12, 26, 9},
      {12, 50, 15}, {12, 58, 15}, {13, 26, 12}, {13, 45, 12}, {13, 50, 4},
      {13, 58, 0},  {14, 22, 15}, {14, 23, 0},  {14, 58, 0},
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(screen.Foreground(cell.row, cell.column), AnsiOf(cell.foreground))
        << cell.row << "," << cell.column;
    EXPECT_EQ(screen.Background(cell.row, cell.column), AnsiOf(1))
        << cell.row << "," << cell.column;
  }
  // The level's cleared cells keep the colours they were cleared in.
  EXPECT_EQ(screen.Foreground(13, 51), AnsiOf(4));
  EXPECT_EQ(screen.Foreground(13, 54), AnsiOf(15));
}

}  // namespace
}  // namespace tally::testing
