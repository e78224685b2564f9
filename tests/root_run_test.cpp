// A run started by root, as from root's crontab, on boards that another
// account could turn against it. In a board of another account the run
// becomes that account: what it makes is the account's, and nothing that
// only root may read or write is read, written or removed, whatever the
// settings name and wherever links lead. In root's own board it goes only
// through what root alone can change. These tests need root and are
// skipped with a notice elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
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

// An account with no entry in the user database, and its group.
constexpr uid_t kUnlistedUser = 4242;
constexpr gid_t kUnlistedGroup = 4343;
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
  std::vector<Account> accounts = {{kUnlistedUser, kUnlistedGroup, kUnlistedGroup}};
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
      {"settings naming the place as display area",
       [](const std::string& board, const std::string& place) {
         std::string dos = place + "/";
         for (char& c : dos) c = c == '/' ? '\\' : c;
         WriteBytesToFile(board + "/TALLYCNF.CFG", "MSGS\\\r\n" + dos + "\r\n10\r\n50\r\n");
       }},
      {"a link at the conference file",
       [](const std::string& board, const std::string& place) {
         fs::remove(board + "/sfmconf.dat");
         fs::create_symlink(place + "/secret", board + "/sfmconf.dat");
       }},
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

}  // namespace
}  // namespace tally::testing
