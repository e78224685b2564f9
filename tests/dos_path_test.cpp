#include "platform/posix/dos_path.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/posix/board_state.h"
#include "platform/posix/directory_trust.h"
#include "support/fresh_board.h"
#include "support/scratch_dir.h"

namespace tally {
namespace {

// The walk and its tables are the file layer's own.
using namespace platform;

using testing::MakeDirectory;
using testing::ScratchDir;
using testing::WorkingDirectory;
using testing::WriteBytesToFile;

constexpr Location kWhere{0x0ABC, 0x0123};

// What a lookup found, as the cases below look at it: the name as reports
// give it, whether every directory on the way is there, what the last
// component is, and for a directory missing on the way what the report
// names and why. Any other failure ends the case as it would end a run.
enum class NameKind { Missing, RegularFile, Directory, SymbolicLink, Special };

struct Lookup {
  std::string path;
  bool directoryFound = true;
  NameKind kind = NameKind::Missing;
  FailedFile unreachable;
};

NameKind KindOf(platform::NameHolds holds) {
  switch (holds) {
    case platform::NameHolds::Nothing: return NameKind::Missing;
    case platform::NameHolds::WritableFile:
    case platform::NameHolds::ReadOnlyFile: return NameKind::RegularFile;
    case platform::NameHolds::Directory: return NameKind::Directory;
    case platform::NameHolds::SymbolicLink: return NameKind::SymbolicLink;
    case platform::NameHolds::Special: break;
  }
  return NameKind::Special;
}

// Where one drive letter lies for a lookup; no letter: none is mapped, as
// when no variable is set.
struct MappedDrive {
  char letter = 0;
  std::string directory;
};

// Looks the name up in a board of its own, as a run would find it, with
// the drive mapped.
FoundName FindInFreshBoard(const std::string& dosName, Follow follow,
                           const MappedDrive& mapping = {}) {
  testing::FreshBoard fresh;
  BoardState& state = StateOf(fresh.board);
  if (mapping.letter != 0) state.drives.directory[DriveIndex(mapping.letter)] = mapping.directory;
  return FindName(state.names, state.drives, dosName, follow);
}

Lookup LookUp(const std::string& dosName, const MappedDrive& mapping = {}) {
  const FoundName found = FindInFreshBoard(dosName, Follow::NotLast, mapping);
  Lookup lookup{found.path, true, KindOf(found.holds), {}};
  if (!found.failure.Failed()) return lookup;
  if (found.failure.step != platform::FileStep::Enter) {
    platform::RaiseStepFailure(found.failure, platform::FilePurpose::Reading, kWhere,
                               found.failedName);
  }
  lookup.directoryFound = false;
  lookup.kind = NameKind::Missing;
  lookup.unreachable.path = found.failedName;
  lookup.unreachable.reason = found.failure.refusal.empty()
                                  ? platform::ReasonForError(found.failure.err)
                                  : std::string(found.failure.refusal);
  return lookup;
}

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
    // Links: to a file outside, to nothing, and to a directory.
    WriteBytesToFile(dir / "outside", "");
    EXPECT_EQ(symlink((dir / "outside").c_str(), (dir / "MSGS/MGLST10.BBS").c_str()), 0);
    EXPECT_EQ(symlink("nowhere", (dir / "MSGS/mglst20.bbs").c_str()), 0);
    EXPECT_EQ(symlink("MSGS", (dir / "Linked").c_str()), 0);
  }
  ScratchDir dir;
  WorkingDirectory here{dir.path()};
};

TEST_F(DosPathTest, RelativeNamesFindExistingFilesRegardlessOfCase) {
  struct Case {
    std::string dosName;
    std::string path;
    bool directoryFound;
    NameKind kind;
  };
  constexpr NameKind kFile = NameKind::RegularFile;
  constexpr NameKind kMissing = NameKind::Missing;
  constexpr NameKind kLink = NameKind::SymbolicLink;
  const std::vector<Case> cases = {
      {"TALLYCNF.CFG", "tallycnf.cfg", true, kFile},
      {"tallycnf.cfg", "tallycnf.cfg", true, kFile},
      {"msgs\\sfmsg01.idx", "MSGS/SFMSG01.IDX", true, kFile},
      {"Msgs/SfMsg01.Idx", "MSGS/SFMSG01.IDX", true, kFile},
      {"msgs\\\\sfmsg01.idx", "MSGS/SFMSG01.IDX", true, kFile},
      {"msgs\\", "MSGS", true, NameKind::Directory},
      // A new file keeps its name as formed, in the directory that exists.
      {"msgs\\mglst30.bbs", "MSGS/mglst30.bbs", true, kMissing},
      {"TALLYCNF.LOG", "TALLYCNF.LOG", true, kMissing},
      // A missing directory, or a file where a directory is wanted.
      {"nodir\\sfmsg01.idx", "nodir/sfmsg01.idx", false, kMissing},
      {"tallycnf.cfg\\x", "tallycnf.cfg/x", false, kMissing},
      // The exact name wins; otherwise the first match in sorted order.
      {"dup.txt", "dup.txt", true, kFile},
      {"Dup.Txt", "DUP.TXT", true, kFile},
      // A link at the last name is that name, under any case, whether or
      // not it points anywhere; a link on the way is followed.
      {"msgs\\mglst10.bbs", "MSGS/MGLST10.BBS", true, kLink},
      {"MSGS\\MGLST20.BBS", "MSGS/mglst20.bbs", true, kLink},
      {"LINKED\\sfmsg01.idx", "Linked/SFMSG01.IDX", true, kFile},
  };
  for (const Case& c : cases) {
    const Lookup host = LookUp(c.dosName);
    EXPECT_EQ(host.path, c.path) << c.dosName;
    EXPECT_EQ(host.directoryFound, c.directoryFound) << c.dosName;
    EXPECT_EQ(host.kind, c.kind) << c.dosName;
  }
}

// What a missing directory is reported as: the host path as formed, and
// why it cannot be reached.
TEST_F(DosPathTest, MissingDirectoryNamesThePathAndWhy) {
  const std::vector<std::pair<std::string, FailedFile>> cases = {
      {"nodir\\sfmsg01.idx", {"nodir/sfmsg01.idx", "No such file or directory"}},
      {"msgs\\nodir\\", {"MSGS/nodir", "No such file or directory"}},
      {"tallycnf.cfg\\x", {"tallycnf.cfg/x", "Not a directory"}},
  };
  for (const auto& [dosName, unreachable] : cases) {
    const Lookup host = LookUp(dosName);
    EXPECT_FALSE(host.directoryFound) << dosName;
    EXPECT_EQ(host.unreachable.path, unreachable.path) << dosName;
    EXPECT_EQ(host.unreachable.reason, unreachable.reason) << dosName;
  }
}

MappedDrive MapDrive(char letter, const std::string& directory) {
  return {letter, directory};
}

// A mapped drive starts at its directory, with the same lookup below it;
// with or without a separator behind the colon, in either letter case.
TEST_F(DosPathTest, MappedDriveLetterNamesItsDirectory) {
  MakeDirectory(dir / "drive_c");
  MakeDirectory(dir / "drive_c/BBS");
  const MappedDrive drives = MapDrive('C', dir / "drive_c");
  const std::string bbs = dir / "drive_c/BBS";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\BBS\\MSGS\\sfmsg01.idx", bbs + "/MSGS/sfmsg01.idx"},
      {"c:\\bbs\\", bbs},
      {"C:bbs\\sfmsg01.idx", bbs + "/sfmsg01.idx"},
      {"C:", dir / "drive_c"},
  };
  for (const auto& [dosName, path] : cases) {
    const Lookup host = LookUp(dosName, drives);
    EXPECT_EQ(host.path, path) << dosName;
  }
  EXPECT_TRUE(LookUp("c:\\bbs\\", drives).directoryFound);
  EXPECT_FALSE(LookUp("C:\\BBS\\MSGS\\x", drives).directoryFound);
  // Another letter still names the root.
  EXPECT_EQ(LookUp("D:" + dir.path() + "\\msgs\\", drives).path, dir.path() + "/MSGS");
}

// A mapping to a directory that does not exist, to a file, or to a value
// that is not absolute leaves every name of the drive out of reach, and
// the variable is what the report names. The relative value would name a
// directory from here, and is refused all the same.
TEST_F(DosPathTest, MappingToNoDirectoryLeavesTheDriveOutOfReach) {
  MakeDirectory(dir / "drive_c");
  struct Case {
    std::string value;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir / "missing", "No such file or directory"},
      {dir / "outside", "Not a directory"},
      {"drive_c", "Not an absolute path"},
      {"", "Not an absolute path"},
  };
  for (const Case& c : cases) {
    for (const std::string dosName : {"c:\\", "C:drive_c\\mglst10.bbs"}) {
      const Lookup host = LookUp(dosName, MapDrive('c', c.value));
      EXPECT_FALSE(host.directoryFound) << c.value << " " << dosName;
      EXPECT_EQ(host.kind, NameKind::Missing) << c.value << " " << dosName;
      EXPECT_EQ(host.unreachable.path, "TALLYCNF_DRIVE_C=" + c.value) << dosName;
      EXPECT_EQ(host.unreachable.reason, c.reason) << c.value << " " << dosName;
    }
  }
}

TEST_F(DosPathTest, DriveLetterAndLeadingSeparatorNameTheRoot) {
  const std::string expected = dir.path() + "/MSGS/SFMSG01.IDX";
  for (const std::string& dosName :
       {"C:" + WithBackslashes(dir.path()) + "\\msgs\\sfmsg01.idx",
        "c:" + dir.path() + "\\MSGS/sfmsg01.idx",
        WithBackslashes(dir.path()) + "\\MSGS\\SFMSG01.IDX",
        UpperCased("C:" + WithBackslashes(dir.path()) + "\\msgs\\sfmsg01.idx")}) {
    const Lookup host = LookUp(dosName);
    EXPECT_EQ(host.path, expected) << dosName;
    EXPECT_TRUE(host.directoryFound) << dosName;
    EXPECT_EQ(host.kind, NameKind::RegularFile) << dosName;
  }
  const Lookup root = LookUp("C:\\");
  EXPECT_EQ(root.path, "/");
  EXPECT_EQ(root.kind, NameKind::Directory);
}

// ".." names no directory at the root of a drive, mapped or not, as on
// DOS; below the root, and from the board, it goes up as usual.
TEST_F(DosPathTest, DotDotNeverClimbsAboveADrivesRoot) {
  MakeDirectory(dir / "drive_c");
  MakeDirectory(dir / "drive_c/BBS");
  const MappedDrive drives = MapDrive('C', dir / "drive_c");
  for (const std::string dosName : {"C:\\..\\x", "C:\\BBS\\..\\..\\x", "C:..\\x", "\\..\\x"}) {
    const Lookup host = LookUp(dosName, drives);
    EXPECT_FALSE(host.directoryFound) << dosName;
  }
  EXPECT_TRUE(LookUp("C:\\BBS\\..\\BBS\\x", drives).directoryFound);
  EXPECT_TRUE(LookUp("MSGS\\..\\drive_c\\x", drives).directoryFound);
  EXPECT_TRUE(LookUp("..\\x", drives).directoryFound);
}

// A stored name of 800,000 directories is formed in time linear in its
// length, whatever lies on the way: a directory that is missing, or a link
// that leads back to where it is.
TEST_F(DosPathTest, AMegabyteNameIsLookedUpInLinearTime) {
  EXPECT_EQ(symlink(".", (dir / "loop").c_str()), 0);
  for (const std::string component : {"a\\", "loop\\"}) {
    std::string dosName;
    for (int i = 0; i < 800000; ++i) dosName += component;
    dosName += "sfmsg01.idx";
    const auto start = std::chrono::steady_clock::now();
    const Lookup host = LookUp(dosName);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    EXPECT_FALSE(host.directoryFound) << component;
    EXPECT_LT(seconds.count(), 2.0) << component;
  }
}

// The links of one name share one budget, as many as the system follows
// in one lookup, wherever they lie: links on the way to its directory and
// at its last component, followed for a file that is read. Past it, or in
// a loop, the name is out of reach as the system has it ("Too many levels
// of symbolic links").
TEST_F(DosPathTest, TheLinksOfANameShareOneBudget) {
  MakeDirectory(dir / "real");
  WriteBytesToFile(dir / "real/file", "");
  // d<n>_0 -> d<n>_1 -> ... -> real, and real/f<n>_0 -> ... -> file.
  for (const int chain : {20, 30}) {
    const std::string n = std::to_string(chain);
    for (int i = 0; i < chain; ++i) {
      const std::string next = i + 1 == chain ? "real" : "d" + n + "_" + std::to_string(i + 1);
      EXPECT_EQ(symlink(next.c_str(), (dir / ("d" + n + "_" + std::to_string(i))).c_str()), 0);
      const std::string to = i + 1 == chain ? "file" : "f" + n + "_" + std::to_string(i + 1);
      EXPECT_EQ(symlink(to.c_str(), (dir / ("real/f" + n + "_" + std::to_string(i))).c_str()), 0);
    }
  }
  EXPECT_EQ(symlink("loop_b", (dir / "real/loop_a").c_str()), 0);
  EXPECT_EQ(symlink("loop_a", (dir / "real/loop_b").c_str()), 0);
  struct Case {
    std::string dosName;
    bool reached;
    std::string failedName;
  };
  const std::vector<Case> cases = {
      {"d20_0\\f20_0", true, ""},
      {"d30_0\\f30_0", false, "d30_0/f30_0"},
      {"real\\loop_a", false, "real/loop_a"},
  };
  for (const Case& c : cases) {
    const FoundName found = FindInFreshBoard(c.dosName, Follow::Last);
    if (c.reached) {
      EXPECT_FALSE(found.failure.Failed()) << c.dosName;
      EXPECT_EQ(found.holds, platform::NameHolds::WritableFile) << c.dosName;
      EXPECT_EQ(found.path, "d20_0/f20_0") << c.dosName;
      continue;
    }
    EXPECT_EQ(found.failure.err, ELOOP) << c.dosName;
    EXPECT_EQ(
        platform::MessageFor(found.failure.step, platform::FilePurpose::Reading, found.failure.err),
        ErrorMessage::PathNotFound)
        << c.dosName;
    EXPECT_EQ(found.failedName, c.failedName) << c.dosName;
  }
}

// A name is matched once in each directory: the exact name, else the
// first entry in byte order that equals it regardless of case, and no
// other. With 20,000 case variants of a directory's name beside it, a
// name that goes in and out of it 885 times (16,820 characters) takes well
// under a second; where the first variant is no directory, the directory
// is missing, though a later variant is one.
TEST_F(DosPathTest, CaseVariantsAreMatchedOnceEach) {
  const std::string name = "abcdefghijklmno";  // 2^15 spellings
  // In first, the first variant in byte order is the directory; in last,
  // the last one is.
  for (const std::string area : {"first", "last"}) {
    MakeDirectory(dir / area);
    for (unsigned bits = 0; bits < 20000; ++bits) {
      std::string variant = name;
      for (std::size_t i = 0; i < variant.size(); ++i) {
        if (((bits >> i) & 1U) == 0) variant[i] = static_cast<char>(variant[i] - 'a' + 'A');
      }
      const bool directory = area == "first" ? bits == 0 : variant == name;
      if (directory) {
        MakeDirectory(dir / (area + "/" + variant));
      } else {
        WriteBytesToFile(dir / (area + "/" + variant), "");
      }
    }
    if (area == "last") MakeDirectory(dir / (area + "/" + name));
  }
  const auto inAndOut = [&](const std::string& area) {
    std::string dosName = area + "\\";
    for (int i = 0; i < 885; ++i) dosName += "aBcdefghijklmno\\..\\";
    return dosName + "x";
  };
  struct Case {
    std::string dosName;
    bool directoryFound;
  };
  const std::vector<Case> cases = {
      {inAndOut("first"), true},
      {inAndOut("last"), false},
      {"last\\" + name + "\\x", true},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const Lookup host = LookUp(c.dosName);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(host.directoryFound, c.directoryFound) << c.dosName.substr(0, 40);
    EXPECT_LT(seconds.count(), 1.0) << c.dosName.substr(0, 40);
  }
}

// Which mounts another account made, from the system's table of mounts:
// those whose options name a user other than root, and FUSE mounts that
// name none. A device mounted twice (a bind mount) is another account's
// when either mount is.
TEST(MountsListed, MarksTheMountsOfOtherAccounts) {
  const std::string table =
      "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "40 22 0:45 / /home/ann/net rw,nosuid master:7 - fuse.sshfs host: "
      "rw,user_id=1000,group_id=1000\n"
      "41 22 0:46 / /mnt/rootfuse rw - fuse.sshfs host: rw,user_id=0,group_id=0\n"
      "42 22 0:47 / /mnt/noid rw - fuse fuse rw\n"
      "43 22 0:48 / /tmp rw - tmpfs tmpfs rw,size=100k\n"
      "44 22 0:48 /sub /srv/bound rw - tmpfs tmpfs rw,user_id=12\n"
      "not a mount line\n";
  const std::vector<std::pair<dev_t, bool>> expected = {
      {makedev(254, 0), false}, {makedev(0, 45), true}, {makedev(0, 46), false},
      {makedev(0, 47), true},   {makedev(0, 48), true},
  };
  const std::vector<KnownMount> mounts = platform::MountsListed(table);
  ASSERT_EQ(mounts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(mounts[i].device, expected[i].first) << i;
    EXPECT_EQ(mounts[i].ofAnotherAccount, expected[i].second) << i;
  }
}

// The directory that names joined to a stored path lie in.
TEST(DosDirectoryPart, IsAllUpToTheLastSeparatorOrTheDrive) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\BBS\\DISP\\", "C:\\BBS\\DISP\\"},
      {"DISP\\", "DISP\\"},
      {"DISP/lst", "DISP/"},
      {"DISP", ""},
      {"", ""},
      {"C:", "C:"},
      {"C:lst", "C:"},
  };
  for (const auto& [prefix, directory] : cases) {
    EXPECT_EQ(DosDirectoryPart(prefix), directory) << prefix;
  }
}

}  // namespace
}  // namespace tally
