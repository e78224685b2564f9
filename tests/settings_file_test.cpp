#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "failure/error_locations.h"
#include "settings/settings_items.h"
#include "support/board_builder.h"
#include "support/fresh_board.h"
#include "support/listing_expectations.h"
#include "support/raised_error.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

using tally::testing::FreshBoard;

namespace tally {
namespace {

using testing::ConferenceRecord;
using testing::ExpectRaised;
using testing::ListDirectory;
using testing::MakeDirectory;
using testing::MakeFileOfLength;
using testing::MakeIndexFile;
using testing::MemoryLimitIsKept;
using testing::ProgramResult;
using testing::ReadBytesOfFile;
using testing::RunTallycnf;
using testing::ScratchDir;
using testing::WorkingDirectory;
using testing::WriteBytesToFile;
using testing::WriteConferenceFile;

TEST(SettingsFile, MissingFileIsFileNotFound) {
  ScratchDir dir;
  WorkingDirectory here(dir.path());
  ExpectRaised(
      [] {
        SettingsNotes notes;
        ReadSettingsFile(FreshBoard(), notes);
      },
      ErrorMessage::FileNotFound, at::kSettingsOpen);
}

TEST(SettingsFile, ReadsTheFileUnderAnyCaseOfItsName) {
  for (const char* name : {"TALLYCNF.CFG", "tallycnf.cfg", "TallyCnf.Cfg"}) {
    ScratchDir dir;
    WriteBytesToFile(dir / name, "C:\\MSGS\\\r\nC:\\DISP\\\r\n10\r\n50\r\n");
    WorkingDirectory here(dir.path());
    SettingsNotes notes;
    const RunSettings settings = ReadSettingsFile(FreshBoard(), notes);
    EXPECT_EQ(settings.messageAreaPath, "C:\\MSGS\\") << name;
    EXPECT_EQ(settings.displayAreaPath, "C:\\DISP\\") << name;
    ASSERT_EQ(settings.levels.count, 2) << name;
    EXPECT_EQ(settings.levels.level[1], 10);
    EXPECT_EQ(settings.levels.level[2], 50);
  }
}

// The file is read a piece at a time; every rule of the items holds
// wherever a piece ends: inside a quoted item, between a CR and its LF,
// between a dropped LF and the CR behind it, on a Ctrl-Z.
TEST(SettingsFile, ItemsReadTheSameWhereverAPieceOfTheFileEnds) {
  const std::string levels =
      "\"1,\"\r\n2\r\n\n\r3,\t4 \x1A"
      "5\r\n";
  const std::vector<std::int16_t> expected = {1, 2, 3, 4};
  for (std::size_t start = kSettingsPieceBytes - levels.size(); start <= kSettingsPieceBytes;
       ++start) {
    ScratchDir dir;
    // Blanks before an item are skipped: they put the levels at start.
    WriteBytesToFile(dir / "TALLYCNF.CFG", "M\r\nD\r\n" + std::string(start - 6, ' ') + levels);
    WorkingDirectory here(dir.path());
    SettingsNotes notes;
    const RunSettings settings = ReadSettingsFile(FreshBoard(), notes);
    EXPECT_EQ(settings.messageAreaPath, "M");
    EXPECT_EQ(settings.displayAreaPath, "D");
    const std::vector<std::int16_t> read(settings.levels.level.begin() + 1,
                                         settings.levels.level.begin() + 1 + settings.levels.count);
    EXPECT_EQ(read, expected) << "levels from byte " << start;
  }
}

// A settings file much larger than memory: a sparse one of 1 TiB, and one
// whose 64 MiB of NUL bytes are written out, inside a level item that
// reads 1 and 0 from either side of them. Both read to their end as any
// other, in a few megabytes of address space and at once.
TEST(SettingsFile, AFileLargerThanMemoryIsReadInLittleMemoryAndTime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space cannot be capped under AddressSanitizer";
#else
  if (!MemoryLimitIsKept()) GTEST_SKIP() << "this system does not keep a process's memory limit";
  const std::string front = "msgs\\\r\ndisp\\\r\n1";
  // The NUL bytes between front and back are dropped, so the 1 and the 0 join to level 10, the
  // access level of the one conference; 50 is the second level.
  const std::string back = "0\r\n50\r\n";
  struct Case {
    const char* what;
    std::int64_t length;
    bool sparse;
  };
  for (const Case& c : {Case{"sparse", 1LL << 40, true}, Case{"written", 64LL << 20, false}}) {
    ScratchDir board;
    MakeDirectory(board / "msgs");
    MakeDirectory(board / "disp");
    WriteConferenceFile(board.path(), {ConferenceRecord({.accessLevel = 10, .description = "A"})});
    MakeIndexFile(board / "msgs", 1, 16);
    const std::string settings = board / "TALLYCNF.CFG";
    const auto zeros = static_cast<std::size_t>(c.length) - front.size() - back.size();
    if (c.sparse) {
      MakeFileOfLength(settings, c.length - static_cast<std::int64_t>(back.size()));
      // Opened with in and out together because out alone would cut the file to nothing. front
      // overwrites the first bytes, and back goes behind the end, which brings the length up to
      // c.length.
      std::fstream file(settings, std::ios::binary | std::ios::in | std::ios::out);
      file << front;
      file.seekp(0, std::ios::end);
      file << back;
    } else {
      WriteBytesToFile(settings, front + std::string(zeros, '\0') + back);
    }
    // 16 MiB is a quarter of the smaller file, so a reader that held the whole file in memory
    // could not finish.
    const ProgramResult result = RunTallycnf({}, board.path(), "", 20, 16LL << 20);
    EXPECT_EQ(result.exitStatus, 0) << c.what << ": " << result.output << result.errors;
    EXPECT_EQ(ListDirectory(board / "disp"), "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr")
        << c.what;
  }
#endif
}

// The lines are counted through the bytes the reader drops as it takes the
// next piece of the file and as it passes over a hole unread.
TEST(SettingsFile, NotesCountLinesAcrossPiecesAndHoles) {
  {
    ScratchDir dir;
    // 5002 LFs before the first lone one; the blanks behind the quoted
    // item put a piece's end behind them.
    WriteBytesToFile(dir / "TALLYCNF.CFG", "\"M" + testing::Rep("\r\n", 5000) + "\"" +
                                               std::string(kSettingsPieceBytes, ' ') +
                                               "\r\nD\r\n10\n20\r\n");
    WorkingDirectory here(dir.path());
    SettingsNotes notes;
    EXPECT_EQ(ReadSettingsFile(FreshBoard(), notes).levels.level[1], 1020);
    EXPECT_EQ(notes.loneLineFeedLine, 5003);
    EXPECT_EQ(notes.nulByteLine, 0);
  }
  {
    ScratchDir dir;
    const std::string settings = dir / "TALLYCNF.CFG";
    const std::string front = "M\r\nD\r\n1";
    MakeFileOfLength(settings, 1 << 20);
    std::fstream file(settings, std::ios::binary | std::ios::in | std::ios::out);
    file << front;
    file.seekp(0, std::ios::end);
    file << "0\n20\r\n";
    file.close();
    WorkingDirectory here(dir.path());
    SettingsNotes notes;
    EXPECT_EQ(ReadSettingsFile(FreshBoard(), notes).levels.level[1], 1020);
    EXPECT_EQ(notes.nulByteLine, 3);
    EXPECT_EQ(notes.loneLineFeedLine, 3);
  }
}

TEST(SettingsFile, WrittenLinesReadBackAsTheSameSettings) {
  ScratchDir dir;
  WorkingDirectory here(dir.path());
  const std::vector<Text> lines = {"C:\\MSGS\\", "C:\\LST\\", "10", "20"};
  WriteSettingsFile(FreshBoard(), lines);
  EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), "C:\\MSGS\\\r\nC:\\LST\\\r\n10\r\n20\r\n");
  SettingsNotes notes;
  const RunSettings settings = ReadSettingsFile(FreshBoard(), notes);
  EXPECT_EQ(settings.messageAreaPath, "C:\\MSGS\\");
  EXPECT_EQ(settings.displayAreaPath, "C:\\LST\\");
  ASSERT_EQ(settings.levels.count, 2);
  EXPECT_EQ(settings.levels.level[1], 10);
  EXPECT_EQ(settings.levels.level[2], 20);
}

TEST(SettingsFile, WriterAddsNothingAndReplacesTheFileWhateverItsCase) {
  ScratchDir dir;
  WriteBytesToFile(dir / "tallycnf.cfg", "old contents that are longer than the new\r\n");
  WorkingDirectory here(dir.path());
  const std::vector<Text> lines = {" C:\\A, B ", "\"D\"", ""};
  WriteSettingsFile(FreshBoard(), lines);
  EXPECT_EQ(ListDirectory(dir.path()), "tallycnf.cfg");
  EXPECT_EQ(ReadBytesOfFile(dir / "tallycnf.cfg"), " C:\\A, B \r\n\"D\"\r\n\r\n");
}

TEST(SettingsFile, ReadOnlyFileIsNotReplaced) {
  ScratchDir dir;
  const std::string old = "C:\\M\\\r\nC:\\D\\\r\n10\r\n";
  WriteBytesToFile(dir / "TALLYCNF.CFG", old);
  ASSERT_EQ(chmod((dir / "TALLYCNF.CFG").c_str(), 0444), 0);
  WorkingDirectory here(dir.path());
  const std::vector<Text> lines = {"X", "Y", "1"};
  ExpectRaised([&] { WriteSettingsFile(FreshBoard(), lines); }, ErrorMessage::PathFileAccessError,
               at::kSettingsCreate);
  EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), old);
}

}  // namespace
}  // namespace tally
