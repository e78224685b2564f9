#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace tally {
namespace {

using testing::MakeDirectory;
using testing::ScratchDir;
using testing::WorkingDirectory;
using testing::WriteBytesToFile;

std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string UpperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A board whose files are upper-case, next to our own lower-case file.
class DosPathTest : public ::testing::Test {
 protected:
  DosPathTest() {
    MakeDirectory(dir / "MSGS");
    WriteBytesToFile(dir / "MSGS/SFMSG01.IDX", "");
    WriteBytesToFile(dir / "tallycnf.cfg", "");
    WriteBytesToFile(dir / "dup.txt", "");
    WriteBytesToFile(dir / "DUP.TXT", "");
  }
  ScratchDir dir;
  WorkingDirectory here{dir.path()};
};

TEST_F(DosPathTest, RelativeNamesFindExistingFilesRegardlessOfCase) {
  struct Case {
    std::string dosName;
    std::string path;
    bool directoryFound;
    bool exists;
  };
  const std::vector<Case> cases = {
      {"TALLYCNF.CFG", "tallycnf.cfg", true, true},
      {"tallycnf.cfg", "tallycnf.cfg", true, true},
      {"msgs\\sfmsg01.idx", "MSGS/SFMSG01.IDX", true, true},
      {"Msgs/SfMsg01.Idx", "MSGS/SFMSG01.IDX", true, true},
      {"msgs\\\\sfmsg01.idx", "MSGS/SFMSG01.IDX", true, true},
      {"msgs\\", "MSGS", true, true},
      // A new file keeps its name as formed, in the directory that exists.
      {"msgs\\mglst10.bbs", "MSGS/mglst10.bbs", true, false},
      {"TALLYCNF.LOG", "TALLYCNF.LOG", true, false},
      // A missing directory, or a file where a directory is wanted.
      {"nodir\\sfmsg01.idx", "nodir/sfmsg01.idx", false, false},
      {"tallycnf.cfg\\x", "tallycnf.cfg/x", false, false},
      // The exact name wins; otherwise the first match in sorted order.
      {"dup.txt", "dup.txt", true, true},
      {"Dup.Txt", "DUP.TXT", true, true},
  };
  for (const Case& c : cases) {
    const HostPath host = ResolveDosName(c.dosName);
    EXPECT_EQ(host.path, c.path) << c.dosName;
    EXPECT_EQ(host.directoryFound, c.directoryFound) << c.dosName;
    EXPECT_EQ(host.exists, c.exists) << c.dosName;
  }
}

TEST_F(DosPathTest, DriveLetterAndLeadingSeparatorNameTheRoot) {
  const std::string expected = dir.path() + "/MSGS/SFMSG01.IDX";
  for (const std::string& dosName :
       {"C:" + WithBackslashes(dir.path()) + "\\msgs\\sfmsg01.idx",
        "c:" + dir.path() + "\\MSGS/sfmsg01.idx",
        WithBackslashes(dir.path()) + "\\MSGS\\SFMSG01.IDX",
        UpperCased("C:" + WithBackslashes(dir.path()) + "\\msgs\\sfmsg01.idx")}) {
    const HostPath host = ResolveDosName(dosName);
    EXPECT_EQ(host.path, expected) << dosName;
    EXPECT_TRUE(host.directoryFound) << dosName;
    EXPECT_TRUE(host.exists) << dosName;
  }
  const HostPath root = ResolveDosName("C:\\");
  EXPECT_EQ(root.path, "/");
  EXPECT_TRUE(root.exists);
}

}  // namespace
}  // namespace tally
