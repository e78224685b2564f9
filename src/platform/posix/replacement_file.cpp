// Files written whole on this system: the primitives beneath the shared
// steps of replacement_policy.cpp, which gather the bytes, try the names of
// the temporary and take a failed replacement back. The temporary is
// renamed over the old file only once everything is on disk.
//
// A name that does not exist yet gets a file with no name at all (O_TMPFILE)
// that is linked at the name once complete: a creation and a link instead of
// a creation, a rename and two directory entries, and nothing that a killed
// run could leave behind. Where the file system or the system has no such
// files, or the name appeared meanwhile, the bytes take the named way.
//
// Every name is made, renamed and removed in the directory that the run
// holds open, never through a path. The rename replaces the name: a
// symbolic link there gives way to the new file, and what it points to is
// neither read nor changed. An old regular file lends the new one its
// owner, group and mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/critical_step.h"
#include "platform/file_primitives.h"
#include "platform/files.h"
#include "platform/posix/board_state.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/termination_signals.h"
#include "platform/posix/unnamed_files.h"
#include "platform/replacement_steps.h"
#include "platform/temporary_names.h"

namespace tally {

using platform::FilePurpose;
using platform::MessageForOpenError;
using platform::MessageForReadError;
using platform::MessageForWriteError;
using platform::OwnedDescriptor;
using platform::SystemError;

namespace {

// fchown refusing what this user may not give: another owner (EPERM), or
// an owner or group unknown in this user namespace (EINVAL).
bool IsRefusal(int err) {
  return err == EPERM || err == EINVAL;
}

// The flags of the open of the old file: for writing, which the lock
// needs (a reader who may only read the file cannot hold a run off); never
// following a link, never waiting (a FIFO, a file locked in a way that
// blocks opens).
constexpr int kOldFileFlags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW;

}  // namespace

// Takes the replacement back: the temporary file goes, the old file stays.
// The temporary is removed while its lock still holds.
void ReplacementSteps::Discard(ReplacementFile& file) {
  if (!file.temporaryPath_.empty()) {
    // A temporary already gone is no matter.
    unlinkat(file.directoryFd_, file.temporaryPath_.c_str(), 0);
    platform::UnregisterTemporaryFile(file.directoryFd_, file.temporaryPath_);
    file.temporaryPath_.clear();
  }
  file.temporary_ = OwnedDescriptor();
  file.old_ = OwnedDescriptor();
  file.buffer_.clear();
}

std::string ReplacementSteps::ShownTarget(const ReplacementFile& file) {
  return file.targetPath_;
}

int ReplacementSteps::MakerId() {
  // Asked once: the run never forks.
  static const int id = static_cast<int>(getpid());
  return id;
}

std::string ReplacementSteps::ShownDirectory(const ReplacementFile& file) {
  return platform::DirectoryOf(file.targetPath_);
}

SystemError ReplacementSteps::SyncDirectoryOf(const ReplacementFile& file) {
  OwnedDescriptor dir(platform::OpenAtRetrying(file.directoryFd_, ".", O_RDONLY | O_DIRECTORY));
  if (!dir.IsOpen()) return 0;
  SystemError err = platform::FlushToDisk(dir.get());
  const SystemError closeErr = dir.Close();
  return err != 0 ? err : closeErr;
}

// Creates the temporary file, records it for the signal handler, and holds
// it locked until it has its final name: the lock and the process id in
// its name tell a later run that it is not a leftover.
bool ReplacementSteps::CreateTemporaryBeside(ReplacementFile& file, const std::string& leaf,
                                             Location where) {
  // A signal between the creation and the recording would leave the file.
  const platform::CriticalStep step;
  // 0666 gets the umask, as any new file does. O_EXCL never follows a link:
  // a name already taken, by anything, is tried again.
  OwnedDescriptor created(
      platform::OpenAtRetrying(file.directoryFd_, leaf, O_WRONLY | O_CREAT | O_EXCL, 0666));
  if (!created.IsOpen()) {
    const int err = errno;
    if (err == EEXIST) return false;
    AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
  }
  if (!platform::RegisterTemporaryFile(file.directoryFd_, leaf)) {
    created = OwnedDescriptor();
    unlinkat(file.directoryFd_, leaf.c_str(), 0);
    AbandonAndRefuse(file, where, platform::kTemporaryNotRecorded);
  }
  file.temporary_ = std::move(created);
  file.temporaryPath_ = leaf;
  const int err = platform::LockExclusiveNow(platform::Fd(file.temporary_.get()));
  if (err != 0) AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
  return true;
}

struct ReplacementSteps::System {
  // Makes the file with no name in the directory, to be linked there on
  // commit. False, with nothing made, where the file system or the system
  // has no unnamed files.
  static bool CreateUnnamed(ReplacementFile& file, Location where) {
    // 0666 gets the umask, as any new file does. Open for reading too, so
    // that its bytes can be read back should the system not name it.
    OwnedDescriptor created(
        platform::OpenAtRetrying(file.directoryFd_, ".", O_RDWR | O_TMPFILE, 0666));
    if (!created.IsOpen()) {
      const int err = errno;
      if (platform::MeansNoUnnamedFiles(err)) return false;
      AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
    }
    file.temporary_ = std::move(created);
    return true;
  }

  // Gives the temporary the file's name: the unnamed one by a link, the
  // named one by a rename, whose record for the signal handler then goes.
  // 0 or the errno value, with nothing changed.
  static int Name(ReplacementFile& file) {
    if (IsUnnamed(file)) {
      return platform::LinkUnnamedFile(platform::Fd(file.temporary_.get()), file.directoryFd_,
                                       file.targetLeaf_);
    }
    if (renameat(file.directoryFd_, file.temporaryPath_.c_str(), file.directoryFd_,
                 file.targetLeaf_.c_str()) != 0) {
      return errno;
    }
    platform::UnregisterTemporaryFile(file.directoryFd_, file.temporaryPath_);
    file.temporaryPath_.clear();
    return 0;
  }

  // The bytes of the finished unnamed file, gathered again for the named
  // way.
  static void ReadBack(ReplacementFile& file, Location where) {
    std::int64_t length = 0;
    std::size_t count = 0;
    SystemError err = platform::SizeOf(file.temporary_.get(), length);
    if (err == 0) {
      file.buffer_.resize(static_cast<std::size_t>(length));
      err = platform::ReadAllAt(file.temporary_.get(), 0, file.buffer_.data(), file.buffer_.size(),
                                count);
    }
    if (err == 0 && count != file.buffer_.size()) err = EIO;
    if (err != 0) AbandonAndRaise(file, MessageForReadError(err), where, err);
  }

  // Lets go of a temporary that has its name, and of the old file and its
  // lock. 0 or the close's errno value.
  static int LetGo(ReplacementFile& file) {
    std::string().swap(file.buffer_);
    const int err = file.temporary_.Close();
    file.old_ = OwnedDescriptor();
    return err;
  }

  // Opens the old file and holds it locked, so that a second writer of the
  // same file is refused rather than mixed in. The look already made showed
  // a regular file that may be written, and its owner and mode; the open
  // follows no link that appeared since, and a directory put there fails
  // it (no other account can put anything else there: see
  // regular_files.h).
  static void LockOldFile(ReplacementFile& file, const struct stat& looked, Location where) {
    file.old_ = OwnedDescriptor(
        platform::OpenAtRetrying(file.directoryFd_, file.targetLeaf_, kOldFileFlags));
    if (!file.old_.IsOpen()) {
      const int err = errno;
      if (err == ELOOP) AbandonAndRefuse(file, where, platform::kNotRegularFile);
      if (err == EISDIR) AbandonAndRefuse(file, where, platform::kIsDirectory);
      AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
    }
    // Root opens a file that no one may write; it is refused all the same.
    if (platform::IsReadOnly(looked.st_mode)) {
      AbandonAndRefuse(file, where, platform::kReadOnlyFile);
    }
    const int err = platform::LockExclusiveNow(platform::Fd(file.old_.get()));
    if (err != 0) AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
  }

  // The old file's owner and group where the system lets this user give
  // them (root always; another user only its own groups), else this user's
  // own; then the old file's mode. A set-user-ID or set-group-ID bit goes
  // only with the owner or group it belongs to. What the new file already
  // has (the usual case: the same owner, the mode the umask gives) is left
  // as it is.
  static void KeepOwnerAndMode(ReplacementFile& file, const struct stat& old, Location where) {
    const int fd = platform::Fd(file.temporary_.get());
    struct stat now {};
    if (fstat(fd, &now) != 0) {
      const int err = errno;
      AbandonAndRaise(file, MessageForReadError(err), where, err);
    }
    mode_t mode = old.st_mode & 07777;
    const bool sameOwner = now.st_uid == old.st_uid && now.st_gid == old.st_gid;
    if (!sameOwner && fchown(fd, old.st_uid, old.st_gid) == 0) {
      // Both given, as root gives them: the new file has them now.
      now.st_uid = old.st_uid;
      now.st_gid = old.st_gid;
    } else if (!sameOwner) {
      if (const int err = errno; !IsRefusal(err)) {
        AbandonAndRaise(file, MessageForWriteError(err), where, err);
      }
      if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        if (const int err = errno; !IsRefusal(err)) {
          AbandonAndRaise(file, MessageForWriteError(err), where, err);
        }
      }
      if (fstat(fd, &now) != 0) {
        const int err = errno;
        AbandonAndRaise(file, MessageForReadError(err), where, err);
      }
      if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
      if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    }
    // A new file has no set-ID bits, so an owner given above left its mode.
    if ((now.st_mode & 07777) != mode && fchmod(fd, mode) != 0) {
      const int err = errno;
      AbandonAndRaise(file, MessageForWriteError(err), where, err);
    }
  }
};

// A new name that the system would not give the unnamed file (no way to
// link one here, or the name appeared since the look) takes the named
// way: a named temporary, written and synced, renamed into place.
void ReplacementSteps::PutInPlace(ReplacementFile& file, Location where) {
  const bool unnamed = IsUnnamed(file);
  int err = System::Name(file);
  const bool linked = unnamed && err == 0;
  if (unnamed && (err == ENOENT || err == EEXIST)) {
    System::ReadBack(file, where);
    file.temporary_ = OwnedDescriptor();
    file.written_ = file.finished_ = false;
    CreateTemporary(file, where);
    FinishReplacement(file, where);
    err = System::Name(file);
  }
  if (err != 0) AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
  err = System::LetGo(file);
  if (err != 0) {
    // A linked name is this run's own; a file that may not be whole does
    // not stay under it.
    if (linked) {
      unlinkat(file.directoryFd_, file.targetLeaf_.c_str(), 0);
      file.finished_ = false;
    }
    platform::RaiseWriteFailure(err, where, file.targetPath_);
  }
}

bool ReplacementSteps::PutInPlaceQuietly(ReplacementFile& file) {
  if (System::Name(file) != 0) {
    Discard(file);
    return false;
  }
  (void)System::LetGo(file);
  return true;
}

ReplacementFile BeginReplacement(Board& board, const std::string& dosName, Location where,
                                 Durability durability) {
  NameTable& names = StateOf(board).names;
  const DriveMap& drives = StateOf(board).drives;
  FoundName host = FindName(names, drives, dosName, Follow::NotLast);
  if (host.failure.Failed()) {
    platform::RaiseStepFailure(host.failure, FilePurpose::Writing, where, host.failedName);
  }
  platform::RefuseUnfit(host.holds, platform::FileUse::Replacing, where, host.path);
  ReplacementFile file;
  file.targetPath_ = host.path;
  file.targetLeaf_ = host.leaf;
  file.directoryFd_ = host.directory.fd;
  file.directory_ = std::move(host.kept);
  file.durability_ = durability;
  switch (host.holds) {
    case platform::NameHolds::Nothing:
      if (!ReplacementSteps::System::CreateUnnamed(file, where)) {
        ReplacementSteps::CreateTemporary(file, where);
      }
      // Counted as there from now on: a later look for it under another
      // case is to find it, as it will be once committed.
      platform::AddName(names, host.directory, host.leaf);
      break;
    // A link is a name like any other: the new file takes its place, with
    // the mode and owner of a new file.
    case platform::NameHolds::SymbolicLink: ReplacementSteps::CreateTemporary(file, where); break;
    case platform::NameHolds::WritableFile:
      ReplacementSteps::System::LockOldFile(file, host.info, where);
      ReplacementSteps::CreateTemporary(file, where);
      ReplacementSteps::System::KeepOwnerAndMode(file, host.info, where);
      break;
    // Refused above.
    case platform::NameHolds::ReadOnlyFile:
    case platform::NameHolds::Directory:
    case platform::NameHolds::Special: break;
  }
  return file;
}

}  // namespace tally
