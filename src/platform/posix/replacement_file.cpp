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
#include "platform/files.h"
#include "platform/posix/board_state.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/regular_files.h"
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

// The name of the directory the file lies in, as reports give it.
std::string DirectoryNamed(const std::string& targetPath) {
  return platform::DirectoryOf(targetPath);
}

void SyncDirectory(int directoryFd, const std::string& targetPath, Location where) {
  // The new file is already in place; a directory that this user may not
  // open for reading (write and search rights only) cannot be synced, which
  // costs only the durability of the rename through a crash.
  OwnedDescriptor dir(platform::OpenAtRetrying(directoryFd, ".", O_RDONLY | O_DIRECTORY));
  if (!dir.IsOpen()) return;
  int err = platform::FlushToDisk(dir.get());
  const int closeErr = dir.Close();
  if (err == 0) err = closeErr;
  if (err != 0) platform::RaiseWriteFailure(err, where, DirectoryNamed(targetPath));
}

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
  return static_cast<int>(getpid());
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
    // 0666 gets the umask, as any new file does.
    OwnedDescriptor created(
        platform::OpenAtRetrying(file.directoryFd_, ".", O_WRONLY | O_TMPFILE, 0666));
    if (!created.IsOpen()) {
      const int err = errno;
      if (platform::MeansNoUnnamedFiles(err)) return false;
      AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
    }
    file.temporary_ = std::move(created);
    return true;
  }

  // Writes the unnamed file and syncs it when asked. Its bytes stay in the
  // buffer until the link, so that they can still take the named way.
  static void FinishUnnamed(ReplacementFile& file, Location where) {
    int err =
        platform::WriteAllHere(file.temporary_.get(), file.buffer_.data(), file.buffer_.size());
    if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where, err);
    err = file.durability_ == Durability::Synced ? platform::FlushToDisk(file.temporary_.get()) : 0;
    if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where, err);
  }

  // Links the finished unnamed file at the name. True when the new file is
  // in place; false when the system would not name it (no way to link an
  // unnamed file here, or the name appeared meanwhile): the bytes are then
  // in a named temporary, finished, for the rename.
  static bool CommitUnnamed(ReplacementFile& file, Location where) {
    int err = platform::LinkUnnamedFile(platform::Fd(file.temporary_.get()), file.directoryFd_,
                                        file.targetLeaf_);
    if (err == ENOENT || err == EEXIST) {
      file.temporary_ = OwnedDescriptor();
      CreateTemporary(file, where);
      FinishNamed(file, where);
      return false;
    }
    if (err != 0) AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
    file.buffer_.clear();
    err = file.temporary_.Close();
    if (err != 0) {
      // The name is this run's own from the link on; a file that may not be
      // whole does not stay under it.
      unlinkat(file.directoryFd_, file.targetLeaf_.c_str(), 0);
      platform::RaiseWriteFailure(err, where, file.targetPath_);
    }
    if (file.durability_ == Durability::Synced) {
      SyncDirectory(file.directoryFd_, file.targetPath_, where);
    }
    return true;
  }

  // Everything written and, where asked, synced; then a close of a second
  // descriptor of the file, which reports what a file system (NFS) only
  // tells at a close. The temporary's own descriptor, and with it the
  // lock, stays open until the rename.
  static void FinishNamed(ReplacementFile& file, Location where) {
    WriteBuffer(file, where);
    const int fd = platform::Fd(file.temporary_.get());
    int err =
        file.durability_ == Durability::Synced ? platform::FlushToDisk(file.temporary_.get()) : 0;
    if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where, err);
    OwnedDescriptor second(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!second.IsOpen()) {
      err = errno;
      AbandonAndRaise(file, MessageForWriteError(err), where, err);
    }
    err = second.Close();
    if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where, err);
  }

  // Opens the old file and holds it locked, so that a second writer of the
  // same file is refused rather than mixed in. The name is looked at
  // without following a link and must still be a regular file that may be
  // written; only then is it opened. Gives its details.
  static struct stat LockOldFile(ReplacementFile& file, Location where) {
    // Without blocking, should the file be locked in a way that blocks
    // opens (a mandatory lock).
    platform::OpenedRegular opened =
        platform::OpenRegularFile(file.directoryFd_, file.targetLeaf_, O_RDONLY | O_NONBLOCK);
    if (!opened.fd.IsOpen() && opened.err == EACCES) {
      opened =
          platform::OpenRegularFile(file.directoryFd_, file.targetLeaf_, O_WRONLY | O_NONBLOCK);
    }
    if (opened.refusal) AbandonAndRefuse(file, where, *opened.refusal);
    if (!opened.fd.IsOpen()) {
      AbandonAndRaise(file, MessageForOpenError(opened.err, FilePurpose::Writing), where,
                      opened.err);
    }
    file.old_ = std::move(opened.fd);
    if (platform::IsReadOnly(opened.info.st_mode)) {
      AbandonAndRefuse(file, where, platform::kReadOnlyFile);
    }
    const int err = platform::LockExclusiveNow(platform::Fd(file.old_.get()));
    if (err != 0) AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
    return opened.info;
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

  // Renames the finished temporary over the name, then lets its lock go.
  static void CommitNamed(ReplacementFile& file, Location where) {
    if (renameat(file.directoryFd_, file.temporaryPath_.c_str(), file.directoryFd_,
                 file.targetLeaf_.c_str()) != 0) {
      const int err = errno;
      AbandonAndRaise(file, MessageForOpenError(err, FilePurpose::Writing), where, err);
    }
    platform::UnregisterTemporaryFile(file.directoryFd_, file.temporaryPath_);
    file.temporaryPath_.clear();
    // Its bytes were flushed by the finish; the new file is in place.
    const int err = file.temporary_.Close();
    // The old file's lock ends with the old file.
    file.old_ = OwnedDescriptor();
    if (err != 0) platform::RaiseWriteFailure(err, where, file.targetPath_);
    // The rename is in place; making it last through a crash is all that is left.
    if (file.durability_ == Durability::Synced) {
      SyncDirectory(file.directoryFd_, file.targetPath_, where);
    }
  }
};

void ReplacementSteps::Finish(ReplacementFile& file, Location where) {
  if (IsUnnamed(file)) {
    System::FinishUnnamed(file, where);
  } else {
    System::FinishNamed(file, where);
  }
}

void ReplacementSteps::PutInPlace(ReplacementFile& file, Location where) {
  if (IsUnnamed(file) && System::CommitUnnamed(file, where)) return;
  System::CommitNamed(file, where);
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
    case platform::NameHolds::WritableFile: {
      const struct stat old = ReplacementSteps::System::LockOldFile(file, where);
      ReplacementSteps::CreateTemporary(file, where);
      ReplacementSteps::System::KeepOwnerAndMode(file, old, where);
      break;
    }
    // Refused above.
    case platform::NameHolds::ReadOnlyFile:
    case platform::NameHolds::Directory:
    case platform::NameHolds::Special: break;
  }
  return file;
}

}  // namespace tally
