#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "failure/error_locations.h"
#include "support/fresh_names.h"
#include "support/raised_error.h"
#include "support/scratch_dir.h"

using tally::testing::FreshNames;

namespace tally {
namespace {

using testing::ExpectRaised;
using testing::ListDirectory;
using testing::ReadBytesOfFile;
using testing::ScratchDir;
using testing::WorkingDirectory;
using testing::WriteBytesToFile;

TEST(SettingsFile, MissingFileIsFileNotFound) {
  ScratchDir dir;
  WorkingDirectory here(dir.path());
  ExpectRaised([] { ReadSettingsFile(FreshNames()); }, ErrorMessage::FileNotFound,
               at::kSettingsOpen);
}

TEST(SettingsFile, ReadsTheFileUnderAnyCaseOfItsName) {
  for (const char* name : {"TALLYCNF.CFG", "tallycnf.cfg", "TallyCnf.Cfg"}) {
    ScratchDir dir;
    WriteBytesToFile(dir / name, "C:\\MSGS\\\r\nC:\\DISP\\\r\n10\r\n50\r\n");
    WorkingDirectory here(dir.path());
    const RunSettings settings = ReadSettingsFile(FreshNames());
    EXPECT_EQ(settings.messageAreaPath, "C:\\MSGS\\") << name;
    EXPECT_EQ(settings.displayAreaPath, "C:\\DISP\\") << name;
    ASSERT_EQ(settings.levels.count, 2) << name;
    EXPECT_EQ(settings.levels.level[1], 10);
    EXPECT_EQ(settings.levels.level[2], 50);
  }
}

TEST(SettingsFile, WrittenLinesReadBackAsTheSameSettings) {
  ScratchDir dir;
  WorkingDirectory here(dir.path());
  const std::vector<Text> lines = {"C:\\MSGS\\", "C:\\LST\\", "10", "20"};
  WriteSettingsFile(FreshNames(), lines);
  EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), "C:\\MSGS\\\r\nC:\\LST\\\r\n10\r\n20\r\n");
  const RunSettings settings = ReadSettingsFile(FreshNames());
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
  WriteSettingsFile(FreshNames(), lines);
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
  ExpectRaised([&] { WriteSettingsFile(FreshNames(), lines); }, ErrorMessage::PathFileAccessError,
               at::kSettingsCreate);
  EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), old);
}

}  // namespace
}  // namespace tally
