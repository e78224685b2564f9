#include "listing/run_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "failure/error_locations.h"
#include "fault/fault_run.h"
#include "fault/sample_boards.h"
#include "platform/files.h"
#include "support/fresh_names.h"
#include "support/listing_expectations.h"
#include "support/raised_error.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

using tally::testing::FreshNames;

namespace tally::testing {
namespace {

TEST(RunLogLine, GivesDateTimeAndTotalWithRoundedSeconds) {
  struct Case {
    ClockReading clock;
    std::string total;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{2001, 1, 9, 7, 5, 3, 0},
       "1520",
       " TALLYCONF Ran on :01-09-2001 at 07:05:03 Found : 1520\r\n"},
      {{2001, 1, 9, 7, 5, 3, 49}, "0", " TALLYCONF Ran on :01-09-2001 at 07:05:03 Found : 0\r\n"},
      {{1999, 12, 25, 19, 5, 3, 62},
       "3276700",
       " TALLYCONF Ran on :12-25-1999 at 19:05:04 Found : 3276700\r\n"},
      {{2024, 10, 31, 19, 59, 59, 50},
       "7",
       " TALLYCONF Ran on :10-31-2024 at 20:00:00 Found : 7\r\n"},
      {{2024, 10, 31, 9, 9, 59, 99},
       "7",
       " TALLYCONF Ran on :10-31-2024 at 09:10:00 Found : 7\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunLogLine(c.clock, c.total), c.line);
}

// Past 23:59:59 the rounded reading is midnight of the next day; only the
// last second of year 9999 stays where it is, to keep four year digits.
TEST(RunLogLine, CarryPastMidnightMovesToTheNextDay) {
  struct Case {
    ClockReading clock;
    std::string dateAndTime;
  };
  const std::vector<Case> cases = {
      {{2001, 1, 9, 23, 59, 59, 50}, "01-10-2001 at 00:00:00"},
      {{2001, 1, 31, 23, 59, 59, 50}, "02-01-2001 at 00:00:00"},
      {{2001, 12, 31, 23, 59, 59, 99}, "01-01-2002 at 00:00:00"},
      {{2000, 2, 28, 23, 59, 59, 50}, "02-29-2000 at 00:00:00"},
      {{1900, 2, 28, 23, 59, 59, 50}, "03-01-1900 at 00:00:00"},
      {{2024, 2, 29, 23, 59, 59, 50}, "03-01-2024 at 00:00:00"},
      {{2023, 4, 30, 23, 59, 59, 50}, "05-01-2023 at 00:00:00"},
      {{2001, 1, 9, 23, 59, 59, 49}, "01-09-2001 at 23:59:59"},
      {{9999, 12, 31, 23, 59, 59, 50}, "12-31-9999 at 23:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunLogLine(c.clock, "1"), " TALLYCONF Ran on :" + c.dateAndTime + " Found : 1\r\n");
  }
}

TEST(AppendRunLog, AddsOneLineAfterThoseThere) {
  struct Case {
    std::string what;
    std::string before;
    std::string kept;  // the bytes before the new line
  };
  const std::string oldLines = " old line one\r\n old line two\r\n";
  const std::string far = std::string(200, 'x') + "\r\n";
  const std::vector<Case> cases = {
      {"missing log", "", ""},
      {"two lines", oldLines, oldLines},
      {"Ctrl-Z as last byte", oldLines + "\x1A", oldLines},
      {"first Ctrl-Z of the last 128 bytes", oldLines + "\x1A" + "junk\x1Amore", oldLines},
      {"Ctrl-Z further back than 128 bytes", "a\x1A" + far, "a\x1A" + far},
      // What a crash in the middle of an append leaves: the new length, the
      // line's bytes never written.
      {"NUL bytes at the end", oldLines + std::string(58, '\0'), oldLines},
      {"NUL bytes after a Ctrl-Z", oldLines + "\x1A" + std::string(3, '\0'), oldLines},
      {"nothing but NUL bytes", std::string(58, '\0'), ""},
      {"a NUL byte before the last line stays", oldLines + '\0' + " last\r\n",
       oldLines + '\0' + " last\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir board;
    if (!c.before.empty()) WriteBytesToFile(board / "TALLYCNF.LOG", c.before);
    WorkingDirectory here(board.path());

    AppendRunLog(FreshNames(), "1520");

    const std::string log = ReadBytesOfFile(board / "TALLYCNF.LOG");
    ASSERT_GE(log.size(), c.kept.size()) << c.what;
    EXPECT_EQ(log.substr(0, c.kept.size()), c.kept) << c.what;
    EXPECT_TRUE(IsRunLogLine(log.substr(c.kept.size()), "1520")) << c.what << ": " << log;
    EXPECT_EQ(ListDirectory(board.path()), "TALLYCNF.LOG") << c.what;
  }
}

TEST(AppendRunLog, ReadOnlyLogIsAccessErrorAndStaysAsItWas) {
  ScratchDir board;
  WriteBytesToFile(board / "TALLYCNF.LOG", " old\r\n");
  chmod((board / "TALLYCNF.LOG").c_str(), 0444);
  WorkingDirectory here(board.path());
  ExpectRaised([] { AppendRunLog(FreshNames(), "0"); }, ErrorMessage::PathFileAccessError,
               at::kLogOpen);
  EXPECT_EQ(ReadBytesOfFile(board / "TALLYCNF.LOG"), " old\r\n");
}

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
      {"Disp/mglst10.bbs", LockKind::ReadLock, ""},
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
  NameTable names = OpenBoard(at::kLogOpen);
  AppendFile log = OpenForAppending(names, "TALLYCNF.LOG", kNoDriveMapping, at::kLogOpen);

  const std::string theirs = " their own line\r\n";
  WriteBytesToFile(board + "/TALLYCNF.LOG", theirs);
  ASSERT_EQ(chown((board + "/TALLYCNF.LOG").c_str(), UnusedUid(), 0), 0);
  ExpectRaised([&] { AppendBytes(log, "root's line\r\n", at::kLogWrite); },
               ErrorMessage::PathFileAccessError, at::kLogWrite);
  EXPECT_EQ(ReadBytesOfFile(board + "/TALLYCNF.LOG"), theirs);
}

}  // namespace
}  // namespace tally::testing
