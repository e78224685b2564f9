// Files opened for appending (the run log) on this system: created when
// missing, under an advisory lock for as long as they are open; where
// writing starts and how bytes are appended is the shared code's
// (append_policy.cpp). A missing file is made with
// no name where the system allows it and linked at its name once its first
// bytes are written: a run killed before that leaves nothing, not an empty
// file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/append_policy.h"
#include "platform/file_failures.h"
#include "platform/files.h"
#include "platform/posix/board_state.h"
#include "platform/posix/directory_trust.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/offsets.h"
#include "platform/posix/regular_files.h"
#include "platform/posix/unnamed_files.h"

namespace tally {

using platform::FilePurpose;
using platform::RaiseOpenFailure;
using platform::RaiseReadFailure;
using platform::RaiseWriteFailure;

// Whether a name is there to open, or is to be made.
enum class AtTheName { AFile, Nothing };

struct AppendSteps {
  // A file at the name that the lookup did not see (it appeared after the
  // look, or after the link of a new file failed) passes the check that the
  // lookup makes of every name it finds: in a run that trusts only root,
  // what lies in a directory others may write must be root's alone.
  static void CheckFoundTrusted(const AppendFile& file, const struct stat& found, Location where) {
    if (file.trust_ != DirectoryTrust::RootAlone) return;
    platform::HeldDirectory from{file.directoryFd_, {}, file.directoryPath_};
    if (fstat(file.directoryFd_, &from.info) != 0) RaiseReadFailure(errno, where, file.hostPath_);
    NameTable judged;
    judged.trust = file.trust_;
    const platform::FailedCheck check = platform::PassageTrusted(judged, from, &found);
    if (check.Failed()) {
      platform::RaiseStepFailure(check.failure, FilePurpose::Writing, where, check.shownName);
    }
  }

  // Puts the directory's new name on the disk. A directory that this user
  // may not open for reading cannot be synced: that costs only the
  // durability of the name through a crash.
  static void SyncDirectory(const AppendFile& file, Location where) {
    platform::OwnedDescriptor dir(
        platform::OpenAtRetrying(file.directoryFd_, ".", O_RDONLY | O_DIRECTORY));
    if (!dir.IsOpen()) return;
    int err = platform::FlushToDisk(dir.get());
    const int closeErr = dir.Close();
    if (err == 0) err = closeErr;
    if (err != 0) RaiseWriteFailure(err, where, file.hostPath_);
  }

  // Opens the file at its name, creating it when missing, checks it, locks
  // it and finds where writing starts.
  static void OpenNamed(AppendFile& file, AtTheName found, Location where) {
    // Read access too: the end of the file is searched for its Ctrl-Z, and
    // a failed write puts the old bytes back. 0666 gets the umask.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK;
    struct stat info {};
    if (found == AtTheName::Nothing) {
      // Only a file this open makes is taken unlooked-at: a name that
      // appeared since the look is opened as any found file is.
      file.fd_ = platform::OwnedDescriptor(
          platform::OpenAtRetrying(file.directoryFd_, file.leaf_, flags | O_CREAT | O_EXCL, 0666));
      if (file.fd_.IsOpen()) {
        if (fstat(platform::Fd(file.fd_.get()), &info) != 0)
          RaiseReadFailure(errno, where, file.hostPath_);
      } else if (errno == EEXIST) {
        found = AtTheName::AFile;
      } else {
        RaiseOpenFailure(FilePurpose::Writing, errno, where, file.hostPath_);
      }
    }
    if (found == AtTheName::AFile) {
      platform::OpenedRegular opened =
          platform::OpenRegularFile(file.directoryFd_, file.leaf_, flags);
      if (opened.refusal) {
        platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, file.hostPath_,
                               *opened.refusal);
      }
      if (!opened.fd.IsOpen())
        RaiseOpenFailure(FilePurpose::Writing, opened.err, where, file.hostPath_);
      file.fd_ = std::move(opened.fd);
      info = opened.info;
    }
    // The file opened may not be the one looked at: it is checked as the
    // lookup checks a name, before it is locked or written.
    CheckFoundTrusted(file, info, where);
    const int lockErr = platform::LockExclusiveNow(platform::Fd(file.fd_.get()));
    if (lockErr != 0) RaiseOpenFailure(FilePurpose::Writing, lockErr, where, file.hostPath_);
    file.writeOffset_ = platform::AppendOffset(file.fd_.get(), file.hostPath_, where);
  }

  // Writes the first bytes of a file that has no name yet, puts them on
  // the disk and links the file at its name, so that the name never
  // points at bytes the disk does not hold. False when the system would
  // not link it (no way to link an unnamed file here, or the name appeared
  // meanwhile): the bytes are then appended to the file at the name as to
  // any other.
  static bool AppendUnnamed(AppendFile& file, std::string_view bytes, Location where) {
    const int fd = platform::Fd(file.fd_.get());
    // Held from the start as a file at its name is: the name, once linked,
    // leads to a file this run already holds.
    int err = platform::LockExclusiveNow(fd);
    if (err != 0) RaiseOpenFailure(FilePurpose::Writing, err, where, file.hostPath_);
    err = platform::WriteAllAt(file.fd_.get(), 0, bytes.data(), bytes.size());
    if (err == 0) err = platform::SyncData(file.fd_.get());
    if (err != 0) RaiseWriteFailure(err, where, file.hostPath_);
    err = platform::LinkUnnamedFile(fd, file.directoryFd_, file.leaf_);
    file.unnamed_ = false;
    if (err == ENOENT || err == EEXIST) {
      file.fd_ = platform::OwnedDescriptor();
      OpenNamed(file, err == EEXIST ? AtTheName::AFile : AtTheName::Nothing, where);
      return false;
    }
    if (err != 0) RaiseOpenFailure(FilePurpose::Writing, err, where, file.hostPath_);
    file.writeOffset_ = platform::FileCount(bytes.size(), where);
    SyncDirectory(file, where);
    return true;
  }
};

AppendFile OpenForAppending(Board& board, const std::string& dosName, Location where) {
  NameTable& names = StateOf(board).names;
  const DriveMap& drives = StateOf(board).drives;
  FoundName host = FindName(names, drives, dosName, Follow::NotLast);
  if (host.failure.Failed()) {
    platform::RaiseStepFailure(host.failure, FilePurpose::Writing, where, host.failedName);
  }
  // The log is written in place: a link at its name would have us write
  // into the file it points to, wherever that is.
  platform::RefuseUnfit(host.holds, platform::FileUse::Appending, where, host.path);
  AppendFile file;
  file.hostPath_ = host.path;
  file.directoryFd_ = host.directory.fd;
  file.leaf_ = host.leaf;
  file.directory_ = std::move(host.kept);
  file.trust_ = names.trust;
  file.directoryPath_ = host.directory.path;
  if (host.holds == platform::NameHolds::Nothing) {
    file.fd_ = platform::OwnedDescriptor(
        platform::OpenAtRetrying(file.directoryFd_, ".", O_RDWR | O_TMPFILE, 0666));
    if (file.fd_.IsOpen()) {
      file.unnamed_ = true;
    } else if (const int err = errno; !platform::MeansNoUnnamedFiles(err)) {
      RaiseOpenFailure(FilePurpose::Writing, err, where, host.path);
    } else {
      AppendSteps::OpenNamed(file, AtTheName::Nothing, where);
    }
    platform::AddName(names, host.directory, host.leaf);
    return file;
  }
  AppendSteps::OpenNamed(file, AtTheName::AFile, where);
  return file;
}

void AppendBytes(AppendFile& file, std::string_view bytes, Location where) {
  if (file.unnamed_ && AppendSteps::AppendUnnamed(file, bytes, where)) return;
  file.writeOffset_ =
      platform::AppendInPlace(file.fd_.get(), file.writeOffset_, bytes, file.hostPath_, where);
}

}  // namespace tally
