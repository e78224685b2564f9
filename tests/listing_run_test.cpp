// The listing run as a whole, as the operator starts it in a board's
// directory.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/board_builder.h"
#include "support/listing_expectations.h"
#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

// Levels 10 and 50; conferences with access levels 10, 10 and 30 holding
// 3, 0 and 1520 messages.
class ListingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSettings(board.path(), "MSGS\\", "DISP\\", {"10", "50"});
    WriteConferenceFile(board.path(),
                        {ConferenceRecord({.accessLevel = 10, .description = "General"}),
                         ConferenceRecord({.accessLevel = 10, .description = ""}),
                         ConferenceRecord({.accessLevel = 30, .description = "Sysop only"})});
    MakeDirectory(board / "msgs");
    MakeDirectory(board / "disp");
    MakeIndexFile(board / "msgs", 1, 3 * 16);
    MakeIndexFile(board / "msgs", 2, 0);
    MakeIndexFile(board / "msgs", 3, 1520 * 16);
    conferenceFile = ReadBytesOfFile(board / "sfmconf.dat");
  }

  // colour50 is the name level 50's colour file has in the display area: a
  // file that existed under another letter case keeps its name.
  void ExpectListings(const std::string& colour50 = "mglst50.clr") const {
    const ExpectedRow row1{"1" + Blanks(10), "General" + Blanks(43), "3" + Blanks(7)};
    const ExpectedRow row2{"2" + Blanks(10), Blanks(50), "0" + Blanks(7)};
    const ExpectedRow row3{"3" + Blanks(10), "Sysop only" + Blanks(40), "1520" + Blanks(4)};
    EXPECT_EQ(ListDirectory(board / "disp"),
              colour50 == "mglst50.clr" ? "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr"
                                        : colour50 + " mglst10.bbs mglst10.clr mglst50.bbs");
    EXPECT_EQ(ReadBytesOfFile(board / "disp/mglst10.bbs"),
              ExpectedPlainFile({row1, row2}, "3" + Blanks(10)));
    EXPECT_EQ(ReadBytesOfFile(board / "disp/mglst10.clr"),
              ExpectedColourFile({row1, row2}, "3" + Blanks(10)));
    EXPECT_EQ(ReadBytesOfFile(board / "disp/mglst50.bbs"),
              ExpectedPlainFile({row1, row2, row3}, "1523" + Blanks(7)));
    EXPECT_EQ(ReadBytesOfFile(board / ("disp/" + colour50)),
              ExpectedColourFile({row1, row2, row3}, "1523" + Blanks(7)));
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
