#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/temporary_files.h"
#include "support/scratch_dir.h"

namespace tally {
namespace {

using testing::FileExists;
using testing::ListDirectory;
using testing::MakeDirectory;
using testing::MakeFileOfLength;
using testing::ReadBytesOfFile;
using testing::ScratchDir;
using testing::WorkingDirectory;
using testing::WriteBytesToFile;

constexpr Location kWhere{0x0ABC, 0x0123};

// The message an operation ends with; nothing when it succeeds. Every
// failure must carry the caller's location.
std::optional<ErrorMessage> FailureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const ErrorReport& report) {
    EXPECT_EQ(report.location.segment, kWhere.segment);
    EXPECT_EQ(report.location.offset, kWhere.offset);
    return report.message;
  }
  return std::nullopt;
}

void SetMode(const std::string& path, mode_t mode) {
  if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path);
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("stat " + path);
  return info.st_mode & 07777;
}

// Another holder of the file's lock: a lock on its own open file
// description, which conflicts even within this process.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("lock " + path);
  }
  ~HeldLock() { close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// Files may grow to the given size only; a write past it fails with EFBIG
// (the signal it would raise is ignored). Works for root as well.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &previous_) != 0) throw std::runtime_error("getrlimit");
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit");
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

class FilesTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  WorkingDirectory here{dir.path()};
};

// ---- Reading ----

TEST_F(FilesTest, OpeningForReadingNamesTheCauseOfAFailure) {
  MakeDirectory(dir / "MSGS");
  WriteBytesToFile(dir / "MSGS/SFMSG01.IDX", "");
  struct Case {
    std::string dosName;
    ErrorMessage message;
  };
  const std::vector<Case> cases = {
      {"msgs\\sfmsg02.idx", ErrorMessage::FileNotFound},
      {"nodir\\sfmsg01.idx", ErrorMessage::PathNotFound},
      {"msgs\\sfmsg01.idx\\x", ErrorMessage::PathNotFound},
      {"msgs", ErrorMessage::PathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureOf([&] { OpenForReading(c.dosName, kWhere); }), c.message) << c.dosName;
  }
}

TEST_F(FilesTest, ReadsRecordsWithZerosPastTheEndAndTheWholeFile) {
  std::string contents(200, 'r');
  contents[0] = '\x0A';
  contents[128] = '\x1A';  // a Ctrl-Z is data here
  WriteBytesToFile(dir / "SFMCONF.DAT", contents);
  SetMode(dir / "SFMCONF.DAT", 0444);  // reading needs no write access

  InputFile file = OpenForReading("sfmconf.dat", kWhere);
  EXPECT_EQ(FileLength(file, kWhere), 200);
  char record[128];
  EXPECT_EQ(ReadAt(file, 0, record, sizeof record, kWhere), 128u);
  EXPECT_EQ(std::string(record, 128), contents.substr(0, 128));
  EXPECT_EQ(ReadAt(file, 128, record, sizeof record, kWhere), 72u);
  EXPECT_EQ(std::string(record, 128), contents.substr(128) + std::string(56, '\0'));
  EXPECT_EQ(ReadAt(file, 256, record, sizeof record, kWhere), 0u);
  EXPECT_EQ(std::string(record, 128), std::string(128, '\0'));
  EXPECT_EQ(ReadAll(file, kWhere), contents);
  CloseFile(file, kWhere);
  EXPECT_EQ(file.fd, -1);
}

TEST_F(FilesTest, LengthOfLargeSparseFile) {
  MakeFileOfLength(dir / "sfmsg01.idx", 524280);
  EXPECT_EQ(FileLength(OpenForReading("SFMSG01.IDX", kWhere), kWhere), 524280);
}

// ---- Replacing a whole file ----

TEST_F(FilesTest, ReplacementCreatesANewFileWithTheUmaskAndNoLeftovers) {
  const mode_t previous = umask(027);
  ReplacementFile file = BeginReplacement("TALLYCNF.CFG", kWhere);
  WriteBytes(file, "C:\\MSGS\\\r\n", kWhere);
  WriteBytes(file, "C:\\LST\\\r\n10\r\n", kWhere);
  EXPECT_FALSE(FileExists(dir / "TALLYCNF.CFG"));  // nothing in place before the commit
  CommitReplacement(file, kWhere);
  umask(previous);
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), "C:\\MSGS\\\r\nC:\\LST\\\r\n10\r\n");
  EXPECT_EQ(ModeOf(dir / "TALLYCNF.CFG"), 0640u);
  EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
}

TEST_F(FilesTest, ReplacementReplacesTheExistingFileOfAnyCaseKeepingItsBits) {
  WriteBytesToFile(dir / "tallycnf.cfg", "old settings that are longer\r\n");
  SetMode(dir / "tallycnf.cfg", 0620);
  ReplacementFile file = BeginReplacement("TALLYCNF.CFG", kWhere);
  WriteBytes(file, "new\r\n", kWhere);
  CommitReplacement(file, kWhere);
  EXPECT_EQ(ListDirectory(dir.path()), "tallycnf.cfg");
  EXPECT_EQ(ReadBytesOfFile(dir / "tallycnf.cfg"), "new\r\n");
  EXPECT_EQ(ModeOf(dir / "tallycnf.cfg"), 0620u);
}

TEST_F(FilesTest, ReplacementThatCannotStartLeavesEverythingAsItWas) {
  WriteBytesToFile(dir / "mglst10.bbs", "old listing");
  SetMode(dir / "mglst10.bbs", 0444);
  WriteBytesToFile(dir / "mglst20.bbs", "locked listing");
  MakeDirectory(dir / "mglst30.bbs");
  const HeldLock lock(dir / "mglst20.bbs");
  struct Case {
    std::string dosName;
    ErrorMessage message;
  };
  const std::vector<Case> cases = {
      {"mglst10.bbs", ErrorMessage::PathFileAccessError},  // read-only, even for root
      {"MGLST20.BBS", ErrorMessage::PermissionDenied},
      {"mglst30.bbs", ErrorMessage::PathFileAccessError},  // a directory
      {"C:\\no\\such\\dir\\mglst10.bbs", ErrorMessage::PathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureOf([&] { BeginReplacement(c.dosName, kWhere); }), c.message) << c.dosName;
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "old listing");
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst20.bbs"), "locked listing");
  EXPECT_EQ(ListDirectory(dir.path()), "mglst10.bbs mglst20.bbs mglst30.bbs");
}

TEST_F(FilesTest, ReplacementThatFailsToWriteLeavesTheOldFileAndNoTemporary) {
  WriteBytesToFile(dir / "mglst10.bbs", "old listing");
  ReplacementFile file = BeginReplacement("mglst10.bbs", kWhere);
  WriteBytes(file, std::string(4096, 'x'), kWhere);
  {
    const FileSizeLimit limit(1000);
    EXPECT_EQ(FailureOf([&] { CommitReplacement(file, kWhere); }), ErrorMessage::DiskFull);
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "old listing");
  EXPECT_EQ(ListDirectory(dir.path()), "mglst10.bbs");
}

TEST_F(FilesTest, UncommittedReplacementIsRemovedAndTheOldFileStays) {
  WriteBytesToFile(dir / "mglst10.bbs", "old listing");
  {
    ReplacementFile file = BeginReplacement("mglst10.bbs", kWhere);
    WriteBytes(file, "half a list", kWhere);
    EXPECT_NE(ListDirectory(dir.path()), "mglst10.bbs");  // the temporary is there
    ReplacementFile moved = std::move(file);
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "old listing");
  EXPECT_EQ(ListDirectory(dir.path()), "mglst10.bbs");
}

TEST_F(FilesTest, PendingTemporaryFilesAreRemovedOnRequest) {
  ReplacementFile first = BeginReplacement("mglst10.bbs", kWhere);
  ReplacementFile second = BeginReplacement("mglst10.clr", kWhere);
  EXPECT_NE(ListDirectory(dir.path()), "");
  RemovePendingTemporaryFiles();
  EXPECT_EQ(ListDirectory(dir.path()), "");
}

// ---- Appending ----

std::string AppendedTo(const std::string& path, const std::string& before,
                       const std::vector<std::string>& lines) {
  WriteBytesToFile(path, before);
  AppendFile file = OpenForAppending("tallycnf.log", kWhere);
  for (const std::string& line : lines) AppendBytes(file, line, kWhere);
  CloseAppend(file, kWhere);
  return ReadBytesOfFile(path);
}

TEST_F(FilesTest, AppendingStartsAtTheFirstCtrlZOfTheLast128BytesOrAtTheEnd) {
  const std::string line = " line\r\n";
  const std::string filler(127, 'f');
  struct Case {
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"", line},
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n" + line},
      {"one\r\n\x1A", "one\r\n" + line},
      {"one\x1Ajunk\x1Amore", "one" + line},
      // A Ctrl-Z 128 bytes from the end counts; one further back does not.
      {"\x1A" + filler, line},
      {"\x1A"
       "a" +
           filler,
       "\x1A"
       "a" +
           filler + line},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppendedTo(dir / "TALLYCNF.LOG", c.before, {line}), c.after);
  }
  EXPECT_EQ(AppendedTo(dir / "TALLYCNF.LOG", "one\r\n\x1A\x1A", {"two\r\n", "three\r\n"}),
            "one\r\ntwo\r\nthree\r\n");
}

TEST_F(FilesTest, AppendingCreatesAMissingFile) {
  const mode_t previous = umask(022);
  AppendFile file = OpenForAppending("TALLYCNF.LOG", kWhere);
  AppendBytes(file, "line\r\n", kWhere);
  CloseAppend(file, kWhere);
  umask(previous);
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.LOG"), "line\r\n");
  EXPECT_EQ(ModeOf(dir / "TALLYCNF.LOG"), 0644u);
}

TEST_F(FilesTest, AppendingIsRefusedForReadOnlyLockedAndMissingPlaces) {
  WriteBytesToFile(dir / "readonly.log", "kept");
  SetMode(dir / "readonly.log", 0444);
  WriteBytesToFile(dir / "locked.log", "kept");
  MakeDirectory(dir / "dir.log");
  const HeldLock lock(dir / "locked.log");
  struct Case {
    std::string dosName;
    ErrorMessage message;
  };
  const std::vector<Case> cases = {
      {"READONLY.LOG", ErrorMessage::PathFileAccessError},
      {"LOCKED.LOG", ErrorMessage::PermissionDenied},
      {"dir.log", ErrorMessage::PathFileAccessError},
      {"nodir\\TALLYCNF.LOG", ErrorMessage::PathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureOf([&] { OpenForAppending(c.dosName, kWhere); }), c.message) << c.dosName;
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "readonly.log"), "kept");
  EXPECT_EQ(ReadBytesOfFile(dir / "locked.log"), "kept");
}

TEST_F(FilesTest, AnOpenAppendFileHoldsItsLockUntilClosed) {
  AppendFile first = OpenForAppending("TALLYCNF.LOG", kWhere);
  EXPECT_EQ(FailureOf([] { OpenForAppending("tallycnf.log", kWhere); }),
            ErrorMessage::PermissionDenied);
  CloseAppend(first, kWhere);
  AppendFile second = OpenForAppending("tallycnf.log", kWhere);
  CloseAppend(second, kWhere);
}

TEST_F(FilesTest, AppendingThatFindsNoRoomLeavesTheFileExactlyAsItWas) {
  const std::string before =
      "one\r\n\x1A"
      "after the end";
  WriteBytesToFile(dir / "TALLYCNF.LOG", before);
  AppendFile file = OpenForAppending("TALLYCNF.LOG", kWhere);
  {
    const FileSizeLimit limit(before.size() + 4);
    EXPECT_EQ(FailureOf([&] { AppendBytes(file, std::string(40, 'x'), kWhere); }),
              ErrorMessage::DiskFull);
  }
  CloseAppend(file, kWhere);
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.LOG"), before);
}

}  // namespace
}  // namespace tally
