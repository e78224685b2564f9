// A run started by root, as from root's crontab, on boards that another
// account could turn against it. In a board of another account the run
// becomes that account: what it makes is the account's, and nothing that
// only root may read or write is read, written or removed, whatever the
// settings name and wherever links lead. In root's own board it goes only
// through what root alone can change. These tests need root and are
// skipped with a notice elsewhere.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fault/sample_boards.h"
#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

// An account with no entry in the user database, and a group with none in
// the group database, on the machine the tests run on.
uid_t FreeUser() {
  uid_t user = 4242;
  while (getpwuid(user) != nullptr) ++user;
  return user;
}
gid_t FreeGroup() {
  gid_t group = 4343;
  while (getgrgid(group) != nullptr) ++group;
  return group;
}
const uid_t kUnlistedUser = FreeUser();
const gid_t kUnlistedGroup = FreeGroup();

// The group that an account with no entry in the user database runs with.
gid_t OverflowGroup() {
  const std::string text = ReadBytesOfFile("/proc/sys/kernel/overflowgid");
  return static_cast<gid_t>(std::stoul(text));
}
constexpr const char* kSecret = "root's secret, 40 bytes of every record";

#define SKIP_UNLESS_ROOT()                                           \
  if (geteuid() != 0)                                                \
  GTEST_SKIP() << "a root run needs root; run the suite as root to " \
                  "try it"

void GiveTreeTo(const std::string& root, uid_t user, gid_t group) {
  ASSERT_EQ(lchown(root.c_str(), user, group), 0) << root;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(lchown(entry.path().c_str(), user, group), 0) << entry.path();
  }
}

// A directory only root may enter, holding a root file and a root file
// named like a temporary of a run that is gone.
struct RootOnlyPlace {
  explicit RootOnlyPlace(const std::string& where) : path(where) {
    MakeDirectory(path);
    WriteBytesToFile(path + "/secret", std::string(kSecret) + std::string(88, 'x'));
    WriteBytesToFile(path + "/.mglst10.bbs.tallycnf.4000000.abcdef.tmp", kSecret);
    chmod((path + "/secret").c_str(), 0600);
    chmod(path.c_str(), 0700);
  }
  std::string path;
};

// The board of an account: its files and directories are the account's,
// and the scratch directory above it may be passed through.
void MakeAccountBoard(const ScratchDir& scratch, uid_t user, gid_t group) {
  chmod(scratch.path().c_str(), 0755);
  MakeDirectory(scratch / "board");
  MakeListingBoard(scratch / "board");
  GiveTreeTo(scratch / "board", user, group);
}

TEST(RootRun, InAnAccountsBoardTheFilesMadeAreTheAccounts) {
  SKIP_UNLESS_ROOT();
  const passwd* nobody = getpwnam("nobody");
  struct Account {
    uid_t user;
    gid_t ownGroup;  // the board's group
    gid_t expectedGroup;
  };
  // With no entry, the account has no group of the board's: the directory's
  // group may be root's, as "chown 4444 dir" leaves it.
  std::vector<Account> accounts = {{kUnlistedUser, kUnlistedGroup, OverflowGroup()},
                                   {kUnlistedUser, 0, OverflowGroup()}};
  if (nobody != nullptr) accounts.push_back({nobody->pw_uid, kUnlistedGroup, nobody->pw_gid});
  for (const Account& account : accounts) {
    SCOPED_TRACE("user " + std::to_string(account.user));
    ScratchDir scratch;
    MakeAccountBoard(scratch, account.user, account.ownGroup);
    // A new log and new display files: made by the run, so its own.
    fs::remove(scratch / "board/TALLYCNF.LOG");
    fs::remove_all(scratch / "board/Disp");
    MakeDirectory(scratch / "board/Disp");
    GiveTreeTo(scratch / "board/Disp", account.user, account.ownGroup);
    const ProgramResult result = RunTallycnf({"-D"}, scratch / "board");
    ASSERT_EQ(result.exitStatus, 0) << result.output << result.errors;
    for (const char* name : {"Disp/mglst10.bbs", "Disp/mglst50.clr", "TALLYCNF.LOG"}) {
      EXPECT_EQ(OwnerOf(scratch / "board/" + name, Links::NotFollowed),
                std::make_pair(account.user, account.expectedGroup))
          << name;
    }
  }
}

// Root in a user namespace of its own cannot become an account that the
// namespace does not map: the run ends before any file is opened.
TEST(RootRun, AnIdentityThatCannotBeTakenEndsTheRunBeforeAnyFile) {
  SKIP_UNLESS_ROOT();
  if (RunCommand({"unshare", "--map-root-user", "true"}, "/").exitStatus != 0) {
    GTEST_SKIP() << "cannot make a user namespace here";
  }
  ScratchDir scratch;
  MakeAccountBoard(scratch, kUnlistedUser, kUnlistedGroup);
  const std::string before =
      Snapshot(scratch / "board", Links::NotFollowed, SpecialFiles::Unmarked);
  const ProgramResult result =
      RunCommand({"unshare", "--map-root-user", TALLYCNF_BINARY, "-D"}, scratch / "board");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(ReportProblem(result.output, "Path/File access error"), std::nullopt);
  // The board's owner is unmapped there, and shows as the overflow user.
  EXPECT_EQ(result.errors.rfind("tallycnf: .: cannot run as the board's account (user ", 0), 0u)
      << result.errors;
  EXPECT_EQ(Snapshot(scratch / "board", Links::NotFollowed, SpecialFiles::Unmarked), before);
}

// Two ways of leading a run to a place: settings that name it as the
// display area, and a link at the conference file to its secret.
void NameAsDisplayArea(const std::string& board, const std::string& place) {
  std::string dos = place + "/";
  for (char& c : dos) c = c == '/' ? '\\' : c;
  WriteBytesToFile(board + "/TALLYCNF.CFG", "MSGS\\\r\n" + dos + "\r\n10\r\n50\r\n");
}

void LinkConferenceFileTo(const std::string& board, const std::string& place) {
  fs::remove(board + "/sfmconf.dat");
  fs::create_symlink(place + "/secret", board + "/sfmconf.dat");
}

// Each way of leading the run to a place only root may use: the settings
// naming it, or a link at an input name or at a directory on the way. The
// run ends with a report; the place is as it was, and no listing carries
// its bytes.
TEST(RootRun, InAnAccountsBoardNothingOnlyRootMayUseIsReadWrittenOrRemoved) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* what;
    void (*plant)(const std::string& board, const std::string& place);
  };
  const std::vector<Case> cases = {
      {"settings naming the place as display area", NameAsDisplayArea},
      {"a link at the conference file", LinkConferenceFileTo},
      {"a link at the settings file",
       [](const std::string& board, const std::string& place) {
         fs::remove(board + "/TALLYCNF.CFG");
         fs::create_symlink(place + "/secret", board + "/TALLYCNF.CFG");
       }},
      {"a link at the display area",
       [](const std::string& board, const std::string& place) {
         fs::remove_all(board + "/Disp");
         fs::create_symlink(place, board + "/Disp");
       }},
      {"a link at the message area",
       [](const std::string& board, const std::string& place) {
         fs::remove_all(board + "/msgs");
         fs::create_symlink(place, board + "/msgs");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    MakeAccountBoard(scratch, kUnlistedUser, kUnlistedGroup);
    const RootOnlyPlace place(scratch / "rootonly");
    c.plant(scratch / "board", place.path);
    GiveTreeTo(scratch / "board", kUnlistedUser, kUnlistedGroup);
    const std::string before = Snapshot(place.path, Links::NotFollowed, SpecialFiles::Unmarked);
    const ProgramResult result = RunTallycnf({"-D"}, scratch / "board");
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(ReportedMessage(result.output), "") << result.output;
    EXPECT_EQ(Snapshot(place.path, Links::NotFollowed, SpecialFiles::Unmarked), before);
    EXPECT_EQ(Snapshot(scratch / "board", Links::NotFollowed, SpecialFiles::Unmarked)
                  .find("root's secret"),
              std::string::npos);
  }
}

// In root's own board, a directory on the way that another account may
// write is refused before anything is written; one with the sticky bit
// (as /tmp) is passed through while the names in it are root's.
TEST(RootRun, InRootsBoardADirectoryOthersMayChangeIsRefused) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* what;
    void (*open)(const std::string& board);
    const char* refusal;  // nothing when the run is to complete
  };
  const std::vector<Case> cases = {
      {"display area writable by all",
       [](const std::string& board) { chmod((board + "/Disp").c_str(), 0777); },
       "Disp/: writable by other accounts; run tallycnf as the board's account"},
      {"display area writable by its group",
       [](const std::string& board) { chmod((board + "/Disp").c_str(), 0775); },
       "Disp/: writable by other accounts; run tallycnf as the board's account"},
      {"message area of another account",
       [](const std::string& board) {
         ASSERT_EQ(chown((board + "/msgs").c_str(), kUnlistedUser, kUnlistedGroup), 0);
       },
       "msgs/: owned by another account; run tallycnf as the board's account"},
      {"the board itself writable by all",
       [](const std::string& board) { chmod(board.c_str(), 0777); },
       "./: writable by other accounts; run tallycnf as the board's account"},
      {"a link of another account at the display area",
       [](const std::string& board) {
         fs::rename(board + "/Disp", board + "/real");
         fs::create_symlink("real", board + "/Disp");
         ASSERT_EQ(lchown((board + "/Disp").c_str(), kUnlistedUser, kUnlistedGroup), 0);
       },
       "Disp: symbolic link of another account; run tallycnf as the board's account"},
      {"display area with the sticky bit, root's files in it",
       [](const std::string& board) { chmod((board + "/Disp").c_str(), 01777); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir board;
    chmod(board.path().c_str(), 0755);
    MakeListingBoard(board.path());
    c.open(board.path());
    const std::string before = Snapshot(board.path(), Links::NotFollowed, SpecialFiles::Unmarked);
    const ProgramResult result = RunTallycnf({"-D"}, board.path());
    if (c.refusal == nullptr) {
      EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
      continue;
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(ReportProblem(result.output, "Path/File access error"), std::nullopt);
    EXPECT_EQ(result.errors, "tallycnf: " + std::string(c.refusal) + "\n");
    EXPECT_EQ(Snapshot(board.path(), Links::NotFollowed, SpecialFiles::Unmarked), before);
  }
}

// The account swaps its display area with a link to a root directory, over
// and over, while runs go on: whatever each run meets, nothing is ever
// written through the link.
TEST(RootRun, ADisplayAreaSwappedForALinkIsNeverWrittenThrough) {
  SKIP_UNLESS_ROOT();
  ScratchDir scratch;
  MakeAccountBoard(scratch, kUnlistedUser, kUnlistedGroup);
  MakeDirectory(scratch / "rootdir");
  chmod((scratch / "rootdir").c_str(), 0755);
  fs::create_symlink(scratch / "rootdir", scratch / "board/swap");
  const std::string disp = scratch / "board/Disp";
  const std::string swap = scratch / "board/swap";
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    for (;;) renameat2(AT_FDCWD, disp.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  }
  int ended = 0;
  for (int run = 0; run < 60; ++run) {
    const ProgramResult result = RunTallycnf({"-D"}, scratch / "board");
    if (result.exitStatus == 0 || result.exitStatus == 1) ++ended;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(ended, 60);
  EXPECT_TRUE(fs::is_empty(scratch / "rootdir"))
      << Snapshot(scratch / "rootdir", Links::NotFollowed, SpecialFiles::Unmarked);
}

// An account with no entry in the user database, whose board directory
// has root's group: the run gets no group of root's, so a place that
// root's group may write, or a file it may read, stays out of reach.
TEST(RootRun, AnAccountWithNoEntryBorrowsNoGroup) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* what;
    void (*plant)(const std::string& board, const std::string& place);
  };
  const std::vector<Case> cases = {
      {"settings naming a place of root's group as display area", NameAsDisplayArea},
      {"a link at the conference file to a file of root's group", LinkConferenceFileTo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    MakeAccountBoard(scratch, kUnlistedUser, 0);
    const RootOnlyPlace place(scratch / "rootgroup");
    chmod(place.path.c_str(), 0770);
    chmod((place.path + "/secret").c_str(), 0640);
    c.plant(scratch / "board", place.path);
    GiveTreeTo(scratch / "board", kUnlistedUser, 0);
    const std::string before = Snapshot(place.path, Links::NotFollowed, SpecialFiles::Unmarked);
    const ProgramResult result = RunTallycnf({"-D"}, scratch / "board");
    EXPECT_EQ(result.exitStatus, 1) << result.output << result.errors;
    EXPECT_EQ(Snapshot(place.path, Links::NotFollowed, SpecialFiles::Unmarked), before);
    EXPECT_EQ(Snapshot(scratch / "board", Links::NotFollowed, SpecialFiles::Unmarked)
                  .find("root's secret"),
              std::string::npos);
  }
}

// In root's own board with the sticky bit and open to all (as /tmp), a
// file of root's that another account gave a second name (a hard link) is
// not root's alone: the run refuses it before reading or appending.
TEST(RootRun, InRootsStickyBoardAHardLinkToARootFileIsRefused) {
  SKIP_UNLESS_ROOT();
  for (const char* name : {"sfmconf.dat", "TALLYCNF.LOG"}) {
    SCOPED_TRACE(name);
    ScratchDir scratch;
    chmod(scratch.path().c_str(), 0755);
    const RootOnlyPlace place(scratch / "rootonly");
    MakeDirectory(scratch / "board");
    MakeListingBoard(scratch / "board");
    chmod((scratch / "board").c_str(), 01777);
    const std::string at = scratch / ("board/" + std::string(name));
    fs::remove(at);
    // Made by root here; another account needs fs.protected_hardlinks=0.
    ASSERT_EQ(link((place.path + "/secret").c_str(), at.c_str()), 0);
    const std::string before = Snapshot(place.path, Links::NotFollowed, SpecialFiles::Unmarked);
    const ProgramResult result = RunTallycnf({"-D"}, scratch / "board");
    EXPECT_EQ(result.exitStatus, 1) << result.output << result.errors;
    EXPECT_EQ(result.errors,
              "tallycnf: ./: writable by other accounts; run tallycnf as the board's account\n");
    EXPECT_EQ(Snapshot(place.path, Links::NotFollowed, SpecialFiles::Unmarked), before);
    EXPECT_EQ(Snapshot(scratch / "board/Disp", Links::NotFollowed, SpecialFiles::Unmarked)
                  .find("root's secret"),
              std::string::npos);
  }
}

// In root's own board, a display area on a file system that another
// account mounted (as FUSE, which reports whatever owner its maker likes)
// is refused. The mount is a root-owned tmpfs that the system's table of
// mounts, as the run reads it in a mount namespace of its own, lists as
// another account's FUSE mount: a FUSE mount itself needs a server, which
// these tests do not have.
TEST(RootRun, InRootsBoardADirectoryOnAMountOfAnotherAccountIsRefused) {
  SKIP_UNLESS_ROOT();
  if (RunCommand({"unshare", "-m", "true"}, "/").exitStatus != 0) {
    GTEST_SKIP() << "cannot make a mount namespace here";
  }
  ScratchDir scratch;
  chmod(scratch.path().c_str(), 0755);
  MakeDirectory(scratch / "board");
  MakeListingBoard(scratch / "board");
  // The shell's table with the tmpfs marked, put over its own entry in
  // /proc, which the program it becomes reads as its own.
  const std::string table = scratch / "mountinfo";
  const std::string script =
      "set -e; mount --make-rprivate /; mount -t tmpfs -o mode=755 none Disp; "
      "cat /proc/self/mountinfo > '" +
      table +
      "'; "
      "echo \"999 1 $(stat -c %Hd:%Ld Disp) / $PWD/Disp rw,nosuid - fuse.share share "
      "rw,user_id=" +
      std::to_string(kUnlistedUser) + ",group_id=0\" >> '" + table + "'; mount --bind '" + table +
      "' /proc/$$/mountinfo; exec " + TALLYCNF_BINARY + " -D";
  const ProgramResult result = RunCommand({"unshare", "-m", "sh", "-c", script}, scratch / "board");
  EXPECT_EQ(result.exitStatus, 1) << result.output << result.errors;
  EXPECT_EQ(result.errors,
            "tallycnf: Disp/: mounted by another account; run tallycnf as the board's account\n");
}

// A socket, a FIFO or a device with the name of a leftover temporary is
// left alone, unopened, and the run goes on.
TEST(RootRun, TheLeftoverSweepLeavesSpecialFilesAlone) {
  SKIP_UNLESS_ROOT();
  ScratchDir board;
  chmod(board.path().c_str(), 0755);
  MakeListingBoard(board.path());
  const std::string socketName = board / "Disp/.mglst10.bbs.tallycnf.4000001.abcdef.tmp";
  const std::string fifoName = board / "Disp/.mglst10.clr.tallycnf.4000002.abcdef.tmp";
  const std::string deviceName = board / "Disp/.mglst50.bbs.tallycnf.4000003.abcdef.tmp";
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  socketName.copy(address.sun_path, socketName.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(mkfifo(fifoName.c_str(), 0600), 0);
  // The controlling terminal's node: opened with none, it fails.
  ASSERT_EQ(mknod(deviceName.c_str(), S_IFCHR | 0600, makedev(5, 0)), 0);
  const ProgramResult result = RunTallycnf({"-D"}, board.path());
  close(listening);
  EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
  for (const std::string& name : {socketName, fifoName, deviceName}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << name;
  }
}

}  // namespace
}  // namespace tally::testing
