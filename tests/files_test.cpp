#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/append_file.h"
#include "platform/input_file.h"
#include "platform/leftover_sweep.h"
#include "platform/replacement_file.h"
#include "platform/signals.h"
#include "support/file_tree.h"
#include "support/fresh_board.h"
#include "support/raised_error.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

using tally::testing::FreshBoards;

namespace tally {
namespace {

using testing::FileExists;
using testing::Links;
using testing::ListDirectory;
using testing::MakeDirectory;
using testing::MakeFileOfLength;
using testing::NoSuchFileReason;
using testing::OwnerOf;
using testing::RaisedError;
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

// Another holder of the file's lock, as a second run holds it: a write
// lock on its own open file description, which conflicts even within this
// process.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd_ < 0 || fcntl(fd_, F_OFD_SETLK, &lock) != 0) throw std::runtime_error("lock " + path);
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
  FreshBoards boards;
  Board& FreshBoard() { return boards.Fresh(); }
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
    EXPECT_EQ(FailureOf([&] { OpenForReading(FreshBoard(), c.dosName, kWhere); }), c.message)
        << c.dosName;
  }
}

TEST_F(FilesTest, ReadsRecordsWithZerosPastTheEndAndTheWholeFile) {
  std::string contents(200, 'r');
  contents[0] = '\x0A';
  contents[128] = '\x1A';  // a Ctrl-Z is data here
  WriteBytesToFile(dir / "SFMCONF.DAT", contents);
  SetMode(dir / "SFMCONF.DAT", 0444);  // reading needs no write access

  InputFile file = OpenForReading(FreshBoard(), "sfmconf.dat", kWhere);
  EXPECT_EQ(FileLength(file), 200);
  char record[128];
  EXPECT_EQ(ReadAt(file, 0, record, sizeof record, kWhere), 128u);
  EXPECT_EQ(std::string(record, 128), contents.substr(0, 128));
  EXPECT_EQ(ReadAt(file, 128, record, sizeof record, kWhere), 72u);
  EXPECT_EQ(std::string(record, 128), contents.substr(128) + std::string(56, '\0'));
  EXPECT_EQ(ReadAt(file, 256, record, sizeof record, kWhere), 0u);
  EXPECT_EQ(std::string(record, 128), std::string(128, '\0'));
  EXPECT_EQ(ReadAll(file, kWhere), contents);
  CloseFile(file, kWhere);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FilesTest, LengthOfLargeSparseFile) {
  MakeFileOfLength(dir / "sfmsg01.idx", 524280);
  EXPECT_EQ(FileLength(OpenForReading(FreshBoard(), "SFMSG01.IDX", kWhere)), 524280);
}

// ---- Replacing a whole file ----

TEST_F(FilesTest, ReplacementCreatesANewFileWithTheUmaskAndNoLeftovers) {
  const mode_t previous = umask(027);
  ReplacementFile file = BeginReplacement(FreshBoard(), "TALLYCNF.CFG", kWhere, Durability::Synced);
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
  ReplacementFile file = BeginReplacement(FreshBoard(), "TALLYCNF.CFG", kWhere, Durability::Synced);
  WriteBytes(file, "new\r\n", kWhere);
  CommitReplacement(file, kWhere);
  EXPECT_EQ(ListDirectory(dir.path()), "tallycnf.cfg");
  EXPECT_EQ(ReadBytesOfFile(dir / "tallycnf.cfg"), "new\r\n");
  EXPECT_EQ(ModeOf(dir / "tallycnf.cfg"), 0620u);
}

// One run's board: a directory is read once, and a name the run
// made itself is found in it under any case, while a file that someone else
// made since is still found with its exact name.
TEST_F(FilesTest, ARunsTableHoldsTheNamesItMadeAndFallsBackToTheDisk) {
  WriteBytesToFile(dir / "old.txt", "old\r\n");
  Board board;
  ReplacementFile made = BeginReplacement(board, "mglst10.bbs", kWhere, Durability::Regenerated);
  WriteBytes(made, "first\r\n", kWhere);
  CommitReplacement(made, kWhere);
  WriteBytesToFile(dir / "later.txt", "made by another program\r\n");

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"MGLST10.BBS", "mglst10.bbs"},  // made by the run: found under another case
      {"OLD.TXT", "old.txt"},          // there when the directory was read
      {"later.txt", "later.txt"},      // made since, found with its exact name
  };
  for (const auto& [dosName, onDisk] : cases) {
    ReplacementFile file = BeginReplacement(board, dosName, kWhere, Durability::Regenerated);
    WriteBytes(file, "new " + dosName + "\r\n", kWhere);
    CommitReplacement(file, kWhere);
    EXPECT_EQ(ReadBytesOfFile(dir / onDisk), "new " + dosName + "\r\n") << dosName;
  }
  EXPECT_EQ(ListDirectory(dir.path()), "later.txt mglst10.bbs old.txt");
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
    EXPECT_EQ(
        FailureOf([&] { BeginReplacement(FreshBoard(), c.dosName, kWhere, Durability::Synced); }),
        c.message)
        << c.dosName;
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "old listing");
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst20.bbs"), "locked listing");
  EXPECT_EQ(ListDirectory(dir.path()), "mglst10.bbs mglst20.bbs mglst30.bbs");
}

// A name missing at the start gets a temporary with no name; should the
// name appear before the commit, what is there then is refused, held and
// lent from as a name found at the start would be, never simply renamed
// over.
TEST_F(FilesTest, ANameThatAppearsBeforeTheCommitIsCheckedAndHeldAsAnyNameFound) {
  const int unnamed = open(dir.path().c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (unnamed < 0) GTEST_SKIP() << "no files without a name here";
  close(unnamed);
  struct Case {
    std::string leaf;
    std::function<void(const std::string&)> appear;
    std::optional<ErrorMessage> message;
  };
  std::optional<HeldLock> lock;
  const std::vector<Case> cases = {
      {"mglst10.bbs",
       [&](const std::string& path) {
         WriteBytesToFile(path, "appeared");
         lock.emplace(path);
       },
       ErrorMessage::PermissionDenied},
      {"mglst20.bbs",
       [](const std::string& path) {
         WriteBytesToFile(path, "appeared");
         SetMode(path, 0444);
       },
       ErrorMessage::PathFileAccessError},
      {"mglst30.bbs", [](const std::string& path) { MakeDirectory(path); },
       ErrorMessage::PathFileAccessError},
      {"mglst40.bbs",
       [](const std::string& path) {
         WriteBytesToFile(path, "appeared");
         SetMode(path, 0604);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    ReplacementFile file = BeginReplacement(FreshBoard(), c.leaf, kWhere, Durability::Synced);
    WriteBytes(file, "new\r\n", kWhere);
    c.appear(dir / c.leaf);
    EXPECT_EQ(FailureOf([&] { CommitReplacement(file, kWhere); }), c.message) << c.leaf;
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "appeared");
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst20.bbs"), "appeared");
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst40.bbs"), "new\r\n");
  EXPECT_EQ(ModeOf(dir / "mglst40.bbs"), 0604u);
  EXPECT_EQ(ListDirectory(dir.path()), "mglst10.bbs mglst20.bbs mglst30.bbs mglst40.bbs");
}

TEST_F(FilesTest, ReplacementThatFailsToWriteLeavesTheOldFileAndNoTemporary) {
  WriteBytesToFile(dir / "mglst10.bbs", "old listing");
  ReplacementFile file = BeginReplacement(FreshBoard(), "mglst10.bbs", kWhere, Durability::Synced);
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
    ReplacementFile file =
        BeginReplacement(FreshBoard(), "mglst10.bbs", kWhere, Durability::Synced);
    WriteBytes(file, "half a list", kWhere);
    EXPECT_NE(ListDirectory(dir.path()), "mglst10.bbs");  // the temporary is there
    ReplacementFile moved = std::move(file);
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "old listing");
  EXPECT_EQ(ListDirectory(dir.path()), "mglst10.bbs");
}

// Replacing an existing file goes through a named temporary, which the
// signal handler removes; a new name gets a file with no name, which shows
// nowhere until its commit and needs no removing.
TEST_F(FilesTest, PendingTemporaryFilesAreRemovedOnRequest) {
  WriteBytesToFile(dir / "mglst10.bbs", "old listing");
  WriteBytesToFile(dir / "mglst10.clr", "old colours");
  ReplacementFile first = BeginReplacement(FreshBoard(), "mglst10.bbs", kWhere, Durability::Synced);
  ReplacementFile second =
      BeginReplacement(FreshBoard(), "mglst10.clr", kWhere, Durability::Synced);
  ReplacementFile fresh = BeginReplacement(FreshBoard(), "mglst20.bbs", kWhere, Durability::Synced);
  WriteBytes(fresh, "new listing", kWhere);
  const std::string pending = ListDirectory(dir.path());
  EXPECT_NE(pending, "mglst10.bbs mglst10.clr");                     // temporaries beside them
  EXPECT_EQ(pending.find("mglst20"), std::string::npos) << pending;  // nothing of the new one
  RemovePendingTemporaryFiles();
  EXPECT_EQ(ListDirectory(dir.path()), "mglst10.bbs mglst10.clr");
}

// ---- A file system shared with others: links, owners, special files ----

void MakeLink(const std::string& target, const std::string& path) {
  if (symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
}

void MakeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + path);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void Replace(const std::string& dosName, const std::string& bytes) {
  Board board;
  ReplacementFile file = BeginReplacement(board, dosName, kWhere, Durability::Synced);
  WriteBytes(file, bytes, kWhere);
  CommitReplacement(file, kWhere);
}

// A link at the name, under any case and whether or not it points
// anywhere, gives way to the new file as mv would replace it; the file it
// points to keeps its bytes, and nothing appears beside it.
TEST_F(FilesTest, ReplacementReplacesALinkAtTheNameNeverWhatItPointsTo) {
  const std::string target = "the target's own bytes\r\n";
  MakeDirectory(dir / "elsewhere");
  WriteBytesToFile(dir / "elsewhere/target", target);
  MakeDirectory(dir / "DISP");
  MakeLink(dir / "elsewhere/target", dir / "DISP/mglst10.bbs");
  MakeLink(dir / "elsewhere/target", dir / "DISP/MGLST10.CLR");
  MakeLink(dir / "elsewhere/missing", dir / "DISP/mglst20.bbs");
  MakeLink("elsewhere/target", dir / "TALLYCNF.CFG");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DISP\\mglst10.bbs", "DISP/mglst10.bbs"},
      {"DISP\\mglst10.clr", "DISP/MGLST10.CLR"},
      {"DISP\\mglst20.bbs", "DISP/mglst20.bbs"},
      {"TALLYCNF.CFG", "TALLYCNF.CFG"},
  };
  for (const auto& [dosName, hostName] : cases) {
    Replace(dosName, "new " + hostName);
    EXPECT_TRUE(IsRegularFile(dir / hostName)) << hostName;
    EXPECT_EQ(ReadBytesOfFile(dir / hostName), "new " + hostName);
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "elsewhere/target"), target);
  EXPECT_EQ(ListDirectory(dir / "elsewhere"), "target");
  EXPECT_EQ(ListDirectory(dir / "DISP"), "MGLST10.CLR mglst10.bbs mglst20.bbs");
}

// Root gives the new file the old one's owner and group; a user who may
// not give them keeps its own, and a set-user-ID bit does not pass to it.
TEST_F(FilesTest, ReplacementKeepsTheOwnerAndGroupOfTheOldFile) {
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  WriteBytesToFile(dir / "mglst10.bbs", "the board's listing");
  if (geteuid() != 0 || chown((dir / "mglst10.bbs").c_str(), kNobody, kNogroup) != 0) {
    GTEST_SKIP() << "cannot give a file to another owner here (needs root); owners and groups "
                    "of replaced files are not checked";
  }
  SetMode(dir / "mglst10.bbs", 0640);
  Replace("mglst10.bbs", "new listing");
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "new listing");
  EXPECT_EQ(OwnerOf(dir / "mglst10.bbs", Links::Followed), std::make_pair(kNobody, kNogroup));
  EXPECT_EQ(ModeOf(dir / "mglst10.bbs"), 0640u);

  // The board's account replaces root's file in a directory open to all.
  WriteBytesToFile(dir / "mglst20.bbs", "root's listing");
  SetMode(dir / "mglst20.bbs", 04666);
  SetMode(dir.path(), 0777);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(2);
    try {
      Replace("mglst20.bbs", "the board's own listing");
    } catch (const ErrorReport&) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst20.bbs"), "the board's own listing");
  EXPECT_EQ(OwnerOf(dir / "mglst20.bbs", Links::Followed), std::make_pair(kNobody, kNogroup));
  EXPECT_EQ(ModeOf(dir / "mglst20.bbs"), 0666u);
}

// Nothing waits on a FIFO or opens a device: anything but a regular file
// at a name is refused, also behind a link, and the run log is never
// written through a link.
TEST_F(FilesTest, OnlyRegularFilesAreReadReplacedOrAppendedTo) {
  MakeFifo(dir / "sfmconf.dat");
  MakeLink("/dev/null", dir / "sfmsg01.idx");
  MakeLink("sfmconf.dat", dir / "sfmsg02.idx");
  MakeFifo(dir / "TALLYCNF.LOG");
  WriteBytesToFile(dir / "real.log", "kept\r\n");
  MakeLink("real.log", dir / "linked.log");
  MakeFifo(dir / "mglst10.bbs");
  for (const char* name : {"sfmconf.dat", "SFMSG01.IDX", "sfmsg02.idx"}) {
    EXPECT_EQ(FailureOf([&] { OpenForReading(FreshBoard(), name, kWhere); }),
              ErrorMessage::PathFileAccessError)
        << name;
  }
  for (const char* name : {"TALLYCNF.LOG", "LINKED.LOG"}) {
    EXPECT_EQ(FailureOf([&] { OpenForAppending(FreshBoard(), name, kWhere); }),
              ErrorMessage::PathFileAccessError)
        << name;
  }
  EXPECT_EQ(FailureOf([this] {
              BeginReplacement(FreshBoard(), "mglst10.bbs", kWhere, Durability::Synced);
            }),
            ErrorMessage::PathFileAccessError);
  EXPECT_EQ(ReadBytesOfFile(dir / "real.log"), "kept\r\n");
  EXPECT_EQ(ListDirectory(dir.path()),
            "TALLYCNF.LOG linked.log mglst10.bbs real.log sfmconf.dat sfmsg01.idx sfmsg02.idx");
}

// ---- What a refusal reports ----

enum class Purpose { Reading, Replacing, Appending };

void OpenFor(Purpose purpose, Board& board, const std::string& dosName) {
  switch (purpose) {
    case Purpose::Reading: OpenForReading(board, dosName, kWhere); return;
    case Purpose::Replacing:
      BeginReplacement(board, dosName, kWhere, Durability::Regenerated);
      return;
    case Purpose::Appending: OpenForAppending(board, dosName, kWhere); return;
  }
}

// Every kind of name that a file operation refuses, for every purpose it
// is refused for: the message, and the name and reason standard error gives.
TEST_F(FilesTest, EachKindOfNameGivesItsMessageAndReasonForEachPurpose) {
  MakeDirectory(dir / "area.bbs");
  MakeFifo(dir / "fifo.bbs");
  WriteBytesToFile(dir / "readonly.bbs", "kept");
  SetMode(dir / "readonly.bbs", 0444);
  WriteBytesToFile(dir / "locked.bbs", "kept");
  const HeldLock lock(dir / "locked.bbs");
  struct Case {
    std::string name;
    Purpose purpose;
    ErrorMessage message;
    std::string reason;
  };
  const ErrorMessage kAccess = ErrorMessage::PathFileAccessError;
  const std::vector<Case> cases = {
      {"missing.bbs", Purpose::Reading, ErrorMessage::FileNotFound, NoSuchFileReason()},
      {"area.bbs", Purpose::Reading, kAccess, "Is a directory"},
      {"area.bbs", Purpose::Replacing, kAccess, "Is a directory"},
      {"area.bbs", Purpose::Appending, kAccess, "Is a directory"},
      {"fifo.bbs", Purpose::Reading, kAccess, "Not a regular file"},
      {"fifo.bbs", Purpose::Replacing, kAccess, "Not a regular file"},
      {"fifo.bbs", Purpose::Appending, kAccess, "Not a regular file"},
      {"readonly.bbs", Purpose::Replacing, kAccess, "Read-only file"},
      {"readonly.bbs", Purpose::Appending, kAccess, "Read-only file"},
      {"locked.bbs", Purpose::Replacing, ErrorMessage::PermissionDenied, "in use by another run"},
      {"locked.bbs", Purpose::Appending, ErrorMessage::PermissionDenied, "in use by another run"},
  };
  for (const Case& c : cases) {
    const std::string what = c.name + " for purpose " + std::to_string(static_cast<int>(c.purpose));
    const std::optional<ErrorReport> report =
        RaisedError([&] { OpenFor(c.purpose, FreshBoard(), c.name); });
    ASSERT_TRUE(report.has_value()) << what;
    EXPECT_EQ(MessageText(report->message), MessageText(c.message)) << what;
    ASSERT_TRUE(report->file.has_value()) << what;
    EXPECT_EQ(report->file->path, c.name) << what;
    EXPECT_EQ(report->file->reason, c.reason) << what;
  }
  // Nothing was made, and what was there is as it was.
  EXPECT_EQ(ListDirectory(dir.path()), "area.bbs fifo.bbs locked.bbs readonly.bbs");
  EXPECT_EQ(ReadBytesOfFile(dir / "readonly.bbs"), "kept");
  EXPECT_EQ(ReadBytesOfFile(dir / "locked.bbs"), "kept");
}

// ---- Temporaries that killed runs left ----

std::set<std::string> NamesIn(const std::string& directory) {
  std::set<std::string> names;
  const std::string listing = ListDirectory(directory);
  for (std::size_t start = 0; start < listing.size();) {
    const std::size_t end = std::min(listing.find(' ', start), listing.size());
    names.insert(listing.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The names in after that are not in before.
std::set<std::string> Added(const std::set<std::string>& before,
                            const std::set<std::string>& after) {
  std::set<std::string> added;
  for (const std::string& name : after) {
    if (!before.contains(name)) added.insert(name);
  }
  return added;
}

// The id of a process that has ended.
std::string EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return std::to_string(child);
}

// A run in a child process that has begun replacing a file and waits
// there; Kill ends it with SIGKILL, as kill -9 does, so that nothing of it
// runs on to remove its temporary.
class ReplacingChild {
 public:
  explicit ReplacingChild(const std::string& dosName) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      try {
        Board board;
        ReplacementFile file = BeginReplacement(board, dosName, kWhere, Durability::Regenerated);
        WriteBytes(file, "half a listing", kWhere);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        for (;;) pause();
      } catch (const ErrorReport&) {
        _exit(1);
      }
    }
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!started) throw std::runtime_error("the child did not begin its replacement");
  }
  ~ReplacingChild() { Kill(); }
  ReplacingChild(const ReplacingChild&) = delete;
  ReplacingChild& operator=(const ReplacingChild&) = delete;

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(FilesTest, LeftoverTemporariesOfKilledRunsGoAndNothingElse) {
  WriteBytesToFile(dir / "mglst10.bbs", "old listing");
  const std::set<std::string> board = NamesIn(dir.path());
  ReplacingChild killed("mglst10.bbs");
  killed.Kill();
  const std::set<std::string> leftovers = Added(board, NamesIn(dir.path()));
  ASSERT_EQ(leftovers.size(), 1u) << "the killed run left no temporary";

  // A run still going, and files that only look like leftovers: another
  // program's, other shapes, a temporary held locked by a run that this
  // process cannot see, and what is no regular file.
  WriteBytesToFile(dir / "mglst20.bbs", "old listing");
  const std::set<std::string> before = NamesIn(dir.path());
  ReplacingChild going("mglst20.bbs");
  ASSERT_EQ(Added(before, NamesIn(dir.path())).size(), 1u) << "the running child has no temporary";
  const std::string dead = EndedProcessId();
  const std::string shaped = ".mglst30.bbs.tallycnf." + dead + ".Ab3dE9.tmp";
  for (const std::string& name :
       {".mglst30.bbs." + dead + ".Ab3dE9.tmp", ".mglst30.bbs.tallycnf." + dead + ".Ab3dE.tmp",
        "mglst30.bbs.tallycnf." + dead + ".Ab3dE9.tmp", shaped + ".bak", std::string(".a.tmp"),
        "..tallycnf." + dead + ".Ab3dE9.tmp", ".locked.tallycnf." + dead + ".Ab3dE9.tmp"}) {
    WriteBytesToFile(dir / name, "not a leftover");
  }
  const HeldLock lock(dir / (".locked.tallycnf." + dead + ".Ab3dE9.tmp"));
  MakeDirectory(dir / (".dir.tallycnf." + dead + ".Ab3dE9.tmp"));
  MakeFifo(dir / (".fifo.tallycnf." + dead + ".Ab3dE9.tmp"));
  MakeLink("mglst10.bbs", dir / (".link.tallycnf." + dead + ".Ab3dE9.tmp"));
  const std::set<std::string> staying = NamesIn(dir.path());
  // A leftover of a run by another account, made by hand.
  WriteBytesToFile(dir / shaped, "half a listing");

  RemoveLeftoverTemporaries(FreshBoard(), "", kWhere);
  std::set<std::string> expected = staying;
  for (const std::string& leftover : leftovers) expected.erase(leftover);
  EXPECT_EQ(NamesIn(dir.path()), expected);
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "old listing");

  // A display area that does not exist is left to the replacement to report.
  RemoveLeftoverTemporaries(FreshBoard(), "NODIR\\", kWhere);
}

// ---- Appending ----

std::string AppendedTo(const std::string& path, const std::string& before,
                       const std::vector<std::string>& lines) {
  WriteBytesToFile(path, before);
  Board board;
  AppendFile file = OpenForAppending(board, "tallycnf.log", kWhere);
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
  AppendFile file = OpenForAppending(FreshBoard(), "TALLYCNF.LOG", kWhere);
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
    EXPECT_EQ(FailureOf([&] { OpenForAppending(FreshBoard(), c.dosName, kWhere); }), c.message)
        << c.dosName;
  }
  EXPECT_EQ(ReadBytesOfFile(dir / "readonly.log"), "kept");
  EXPECT_EQ(ReadBytesOfFile(dir / "locked.log"), "kept");
}

// A new log has its name, and its lock, from its first line on.
TEST_F(FilesTest, AnOpenAppendFileHoldsItsLockUntilClosed) {
  AppendFile first = OpenForAppending(FreshBoard(), "TALLYCNF.LOG", kWhere);
  AppendBytes(first, "a line\r\n", kWhere);
  EXPECT_EQ(FailureOf([this] { OpenForAppending(FreshBoard(), "tallycnf.log", kWhere); }),
            ErrorMessage::PermissionDenied);
  CloseAppend(first, kWhere);
  AppendFile second = OpenForAppending(FreshBoard(), "tallycnf.log", kWhere);
  CloseAppend(second, kWhere);
}

TEST_F(FilesTest, AppendingThatFindsNoRoomLeavesTheFileExactlyAsItWas) {
  const std::string before =
      "one\r\n\x1A"
      "after the end";
  WriteBytesToFile(dir / "TALLYCNF.LOG", before);
  AppendFile file = OpenForAppending(FreshBoard(), "TALLYCNF.LOG", kWhere);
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
