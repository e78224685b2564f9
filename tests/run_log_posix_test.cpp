// The run log on this system's disks: what reaches the disk before the
// name and the end of the run, where the log is cut, the lock that only a
// second run (a writer) can hold, and a log that another account makes in
// root's board while the run makes its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "failure/error_locations.h"
#include "fault/fault_run.h"
#include "fault/sample_boards.h"
#include "platform/append_file.h"
#include "support/listing_expectations.h"
#include "support/raised_error.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

// ---- What reaches the disk, and when ----

bool IsLog(const FileOperation& op) {
  return op.path.ends_with("/TALLYCNF.LOG");
}

// The first operation from start on that the test holds, or the end.
template <typename Test>
std::size_t FindFrom(const std::vector<FileOperation>& ops, std::size_t start, Test test) {
  return static_cast<std::size_t>(
      std::find_if(ops.begin() + static_cast<long>(start), ops.end(), test) - ops.begin());
}

// A new log's line is on the disk before its name is linked; an existing
// log is cut only where its old bytes went on behind the new line; and the
// line is synced before the run ends either way.
TEST(AppendRunLog, TheLineReachesTheDiskBeforeItsNameAndIsCutOnlyOverOldBytes) {
  struct Case {
    std::string what;
    ListingBoardOptions options;
    bool newLog;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"a new log", {}, true, false},
      {"a log ended by a Ctrl-Z that the line covers", {}, false, false},
      {"a log with bytes behind its Ctrl-Z", {.leftoverBehindLogEnd = true}, false, true},
  };
  for (const Case& c : cases) {
    ScratchDir board;
    MakeListingBoard(board.path(), c.options);
    if (c.newLog) std::filesystem::remove(board / "TALLYCNF.LOG");
    const FaultRun run = RunWithFaults({kListingArgument}, board.path(), "", {});
    ASSERT_EQ(run.program.exitStatus, 0) << c.what << ": " << run.program.output;
    if (c.newLog) {
      // Level 50 lists all three conferences: 5 + 7 + 3 messages.
      EXPECT_TRUE(IsRunLogLine(ReadBytesOfFile(board / "TALLYCNF.LOG"), "15")) << c.what;
    } else {
      EXPECT_EQ(ListingBoardProblem(board.path(), true, c.options), std::nullopt) << c.what;
    }
    const std::vector<FileOperation>& ops = run.operations;

    const bool cut = std::any_of(ops.begin(), ops.end(), [](const FileOperation& op) {
      return op.name == "ftruncate" && IsLog(op);
    });
    EXPECT_EQ(cut, c.cut) << c.what;

    // The write of the line, then a sync on its descriptor, then (for a
    // new log) the link.
    const std::size_t write = FindFrom(ops, 0, [&](const FileOperation& op) {
      return op.name == "pwrite" && (c.newLog ? op.path == board.path() : IsLog(op));
    });
    ASSERT_LT(write, ops.size()) << c.what << ": the line is never written";
    const std::size_t sync = FindFrom(ops, write, [&](const FileOperation& op) {
      return op.name == "fsync" && op.path == ops[write].path && op.flags == "w";
    });
    if (c.newLog) {
      const std::size_t link = FindFrom(
          ops, write, [](const FileOperation& op) { return op.name == "link" && IsLog(op); });
      ASSERT_LT(link, ops.size()) << c.what << ": the new log is never linked";
      EXPECT_LT(sync, link) << c.what << ": linked before its line was synced";
    } else {
      EXPECT_LT(sync, ops.size()) << c.what << ": the line is never synced";
    }
  }
}

// ---- The lock between runs ----

// A lock on the file through a descriptor of its own, as another process
// would hold it: a flock or a read lock through a descriptor open for
// reading only (what anyone who may read the file can take), or a write
// lock through one open for writing (what a second run holds).
enum class LockKind { ReadersFlock, ReadLock, WriteLock };

class OthersLock {
 public:
  OthersLock(const std::string& path, LockKind kind)
      : fd_(open(path.c_str(), (kind == LockKind::WriteLock ? O_RDWR : O_RDONLY) | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = kind == LockKind::WriteLock ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    const bool held =
        fd_ >= 0 && (kind == LockKind::ReadersFlock ? flock(fd_, LOCK_EX | LOCK_NB)
                                                    : fcntl(fd_, F_OFD_SETLK, &lock)) == 0;
    if (!held) ADD_FAILURE() << "cannot lock " << path;
  }
  ~OthersLock() {
    if (fd_ >= 0) close(fd_);
  }
  OthersLock(const OthersLock&) = delete;
  OthersLock& operator=(const OthersLock&) = delete;

 private:
  int fd_;
};

// Only a write lock, which needs the file open for writing, holds a run
// off; what a reader can take does not.
TEST(AppendRunLog, OnlyAWriteLockHoldsARunOff) {
  struct Case {
    std::string file;
    LockKind kind;
    std::string errors;  // on standard error; empty: the run completes
  };
  const std::vector<Case> cases = {
      {"TALLYCNF.LOG", LockKind::ReadersFlock, ""},
      {"TALLYCNF.LOG", LockKind::ReadLock, ""},
      {"Disp/mglst10.bbs", LockKind::ReadersFlock, ""},
      {"Disp/mglst10.bbs", LockKind::ReadLock, ""},
      {"Disp/mglst10.bbs", LockKind::WriteLock,
       "tallycnf: Disp/mglst10.bbs: in use by another run\n"},
      {"TALLYCNF.LOG", LockKind::WriteLock, "tallycnf: TALLYCNF.LOG: in use by another run\n"},
  };
  for (const Case& c : cases) {
    const std::string what = c.file + " locked as " + std::to_string(static_cast<int>(c.kind));
    ScratchDir board;
    MakeListingBoard(board.path());
    const OthersLock lock(board / c.file, c.kind);
    const ProgramResult run = RunTallycnf({kListingArgument}, board.path());
    EXPECT_EQ(run.errors, c.errors) << what;
    if (c.errors.empty()) {
      EXPECT_EQ(run.exitStatus, 0) << what << ": " << run.output;
      EXPECT_EQ(ListingBoardProblem(board.path(), true), std::nullopt) << what;
    } else {
      EXPECT_EQ(ReportedMessage(run.output), "Permission denied") << what;
    }
  }
}

// ---- A log that appears meanwhile ----

uid_t UnusedUid() {
  uid_t uid = 40000;
  while (getpwuid(uid) != nullptr) ++uid;
  return uid;
}

// In root's own board in a directory that every account may write (with
// the sticky bit, as /tmp), another account makes the log between the
// run's creation of its unnamed log and its link: the run refuses that
// file and writes nothing into it.
TEST(AppendRunLog, InRootsStickyBoardALogAnotherAccountMadeMeanwhileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the board must be root's";
  ScratchDir scratch;
  const std::string board = scratch / "board";
  MakeDirectory(board);
  ASSERT_EQ(chmod(board.c_str(), 01777), 0);
  WorkingDirectory here(board);
  Board held = OpenBoard(at::kLogOpen);
  AppendFile log = OpenForAppending(held, "TALLYCNF.LOG", at::kLogOpen);

  const std::string theirs = " their own line\r\n";
  WriteBytesToFile(board + "/TALLYCNF.LOG", theirs);
  ASSERT_EQ(chown((board + "/TALLYCNF.LOG").c_str(), UnusedUid(), 0), 0);
  ExpectRaised([&] { AppendBytes(log, "root's line\r\n", at::kLogWrite); },
               ErrorMessage::PathFileAccessError, at::kLogWrite);
  EXPECT_EQ(ReadBytesOfFile(board + "/TALLYCNF.LOG"), theirs);
}

// What comes to the log's name between the making of the unnamed log and
// its link is judged as the lookup judges any name it finds: refused for
// what it holds, and left as it was.
TEST(AppendRunLog, WhatCameToTheNameBeforeTheLinkIsJudgedAsTheLookupJudgesAName) {
  struct Case {
    std::string what;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a read-only file", "Read-only file"},
      {"a symbolic link to a file", "Symbolic link, not appended through"},
      {"a FIFO", "Not a regular file"},
      {"a directory", "Is a directory"},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    const std::string board = scratch / "board";
    MakeDirectory(board);
    WorkingDirectory here(board);
    Board held = OpenBoard(at::kLogOpen);
    AppendFile log = OpenForAppending(held, "TALLYCNF.LOG", at::kLogOpen);
    const std::string name = board + "/TALLYCNF.LOG";
    struct stat made {};
    if (lstat(name.c_str(), &made) == 0) GTEST_SKIP() << "no unnamed files here";

    const std::string theirs = " their own line\r\n";
    const std::string target = scratch / "elsewhere.txt";
    WriteBytesToFile(target, theirs);
    if (c.what == "a read-only file") {
      WriteBytesToFile(name, theirs);
      ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    } else if (c.what == "a symbolic link to a file") {
      ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    } else if (c.what == "a FIFO") {
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
    } else {
      MakeDirectory(name);
    }
    const std::optional<ErrorReport> report =
        RaisedError([&] { AppendBytes(log, "our line\r\n", at::kLogWrite); });
    ASSERT_TRUE(report.has_value()) << c.what << ": no error raised";
    EXPECT_EQ(MessageText(report->message), "Path/File access error") << c.what;
    EXPECT_EQ(report->location, at::kLogWrite) << c.what;
    ASSERT_TRUE(report->file.has_value()) << c.what;
    EXPECT_EQ(report->file->path, "TALLYCNF.LOG") << c.what;
    EXPECT_EQ(report->file->reason, c.reason) << c.what;
    EXPECT_EQ(ReadBytesOfFile(target), theirs) << c.what;
    if (c.what == "a read-only file") {
      EXPECT_EQ(ReadBytesOfFile(name), theirs);
    }
  }
}

}  // namespace
}  // namespace tally::testing
