// Files written whole: the new contents go to a temporary file beside the
// old one, which is renamed over it only once everything is on disk. Any
// failure removes the temporary file and leaves the old file as it was.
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

#include "platform/files.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/regular_files.h"
#include "platform/posix/termination_signals.h"
#include "platform/temporary_names.h"

namespace tally {

using platform::MessageForOpenError;
using platform::MessageForReadError;
using platform::MessageForWriteError;
using platform::OpenedFor;
using platform::OwnedDescriptor;

namespace {

// Bytes gathered before they are written to the temporary file.
constexpr std::size_t kFlushSize = 65536;
constexpr unsigned kCreateAttempts = 100;

// What an O_TMPFILE open fails with where there are no unnamed files: a
// file system without them (EOPNOTSUPP, or EINVAL from some), or a kernel
// that does not know the flag (it then opens the directory itself, which
// cannot be written). The named way reports any real fault on its own.
bool MeansNoUnnamedFiles(int err) {
  return err == EOPNOTSUPP || err == EINVAL || err == EISDIR;
}

// Gives the unnamed file at fd the name leaf in the directory, which must
// not exist: by its descriptor, or through its entry in /proc where the
// system lets only the privileged link by descriptor (before Linux 6.10).
// 0 or the errno value; ENOENT when neither way is open here.
int LinkUnnamedFile(int fd, int directoryFd, const std::string& leaf) {
  if (linkat(fd, "", directoryFd, leaf.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return errno;
  const std::string entry = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, entry.c_str(), directoryFd, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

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
  int err = platform::SyncFile(dir.get());
  const int closeErr = dir.Close();
  if (err == 0) err = closeErr;
  if (err != 0) platform::RaiseWriteFailure(err, where, DirectoryNamed(targetPath));
}

}  // namespace

struct ReplacementSteps {
  // An unnamed temporary is open but has no name: only the link at the
  // commit gives it one.
  static bool IsUnnamed(const ReplacementFile& file) {
    return file.temporary_.IsOpen() && file.temporaryPath_.empty();
  }

  // Takes the replacement back: the temporary file goes, the old file
  // stays. The temporary is removed while its lock still holds.
  static void Abandon(ReplacementFile& file) {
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

  // The report names the file to be replaced: the temporary is ours alone.
  [[noreturn]] static void AbandonAndRaise(ReplacementFile& file, ErrorMessage message,
                                           Location where, int err) {
    const std::string target = file.targetPath_;
    Abandon(file);
    platform::RaiseSystemError(message, where, target, err);
  }

  [[noreturn]] static void AbandonAndRefuse(ReplacementFile& file, Location where,
                                            std::string_view reason) {
    const std::string target = file.targetPath_;
    Abandon(file);
    platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, target, reason);
  }

  // Makes the file with no name in the directory, to be linked there on
  // commit. False, with nothing made, where the file system or the system
  // has no unnamed files.
  static bool CreateUnnamed(ReplacementFile& file, Location where) {
    // 0666 gets the umask, as any new file does.
    OwnedDescriptor created(
        platform::OpenAtRetrying(file.directoryFd_, ".", O_WRONLY | O_TMPFILE, 0666));
    if (!created.IsOpen()) {
      const int err = errno;
      if (MeansNoUnnamedFiles(err)) return false;
      AbandonAndRaise(file, MessageForOpenError(err, OpenedFor::Writing), where, err);
    }
    file.temporary_ = std::move(created);
    return true;
  }

  // Writes the unnamed file and syncs it when asked. Its bytes stay in the
  // buffer until the link, so that they can still take the named way.
  static void FinishUnnamed(ReplacementFile& file, Location where) {
    const int fd = file.temporary_.get();
    int err = platform::WriteAll(fd, file.buffer_.data(), file.buffer_.size());
    if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where, err);
    err = file.durability_ == Durability::Synced ? platform::SyncFile(fd) : 0;
    if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where, err);
  }

  // Links the finished unnamed file at the name. True when the new file is
  // in place; false when the system would not name it (no way to link an
  // unnamed file here, or the name appeared meanwhile): the bytes are then
  // in a named temporary, finished, for the rename.
  static bool CommitUnnamed(ReplacementFile& file, Location where) {
    int err = LinkUnnamedFile(file.temporary_.get(), file.directoryFd_, file.targetLeaf_);
    if (err == ENOENT || err == EEXIST) {
      file.temporary_ = OwnedDescriptor();
      CreateTemporary(file, where);
      FinishNamed(file, where);
      return false;
    }
    if (err != 0) AbandonAndRaise(file, MessageForOpenError(err, OpenedFor::Writing), where, err);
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

  static void WriteBuffer(ReplacementFile& file, Location where) {
    const int err =
        platform::WriteAll(file.temporary_.get(), file.buffer_.data(), file.buffer_.size());
    if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where, err);
    file.buffer_.clear();
  }

  // Everything written and, where asked, synced; then a close of a second
  // descriptor of the file, which reports what a file system (NFS) only
  // tells at a close. The temporary's own descriptor, and with it the
  // lock, stays open until the rename.
  static void FinishNamed(ReplacementFile& file, Location where) {
    WriteBuffer(file, where);
    const int fd = file.temporary_.get();
    int err = file.durability_ == Durability::Synced ? platform::SyncFile(fd) : 0;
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
      AbandonAndRaise(file, MessageForOpenError(opened.err, OpenedFor::Writing), where, opened.err);
    }
    file.old_ = std::move(opened.fd);
    if (platform::IsReadOnly(opened.info.st_mode)) {
      AbandonAndRefuse(file, where, platform::kReadOnlyFile);
    }
    const int err = platform::LockExclusiveNow(file.old_.get());
    if (err != 0) AbandonAndRaise(file, MessageForOpenError(err, OpenedFor::Writing), where, err);
    return opened.info;
  }

  // Creates the temporary file, records it for the signal handler, and
  // holds it locked until it has its final name: the lock and the process
  // id in its name tell a later run that it is not a leftover.
  static void CreateTemporary(ReplacementFile& file, Location where) {
    const int processId = static_cast<int>(getpid());
    for (unsigned attempt = 0; attempt < kCreateAttempts; ++attempt) {
      const std::string candidate =
          platform::TemporaryLeafFor(file.targetLeaf_, processId, attempt);
      // A signal between the creation and the recording would leave the file.
      const platform::TerminationSignalsHeld held;
      // 0666 gets the umask, as any new file does. O_EXCL never follows a
      // link: a name already taken, by anything, is tried again.
      OwnedDescriptor created(platform::OpenAtRetrying(file.directoryFd_, candidate,
                                                       O_WRONLY | O_CREAT | O_EXCL, 0666));
      if (created.IsOpen()) {
        if (!platform::RegisterTemporaryFile(file.directoryFd_, candidate)) {
          created = OwnedDescriptor();
          unlinkat(file.directoryFd_, candidate.c_str(), 0);
          AbandonAndRefuse(file, where, platform::kTemporaryNotRecorded);
        }
        file.temporary_ = std::move(created);
        file.temporaryPath_ = candidate;
        const int err = platform::LockExclusiveNow(file.temporary_.get());
        if (err != 0) {
          AbandonAndRaise(file, MessageForOpenError(err, OpenedFor::Writing), where, err);
        }
        return;
      }
      const int err = errno;
      if (err != EEXIST) {
        AbandonAndRaise(file, MessageForOpenError(err, OpenedFor::Writing), where, err);
      }
    }
    AbandonAndRefuse(file, where, platform::kNoTemporaryName);
  }

  // The old file's owner and group where the system lets this user give
  // them (root always; another user only its own groups), else this user's
  // own; then the old file's mode. A set-user-ID or set-group-ID bit goes
  // only with the owner or group it belongs to. What the new file already
  // has (the usual case: the same owner, the mode the umask gives) is left
  // as it is.
  static void KeepOwnerAndMode(ReplacementFile& file, const struct stat& old, Location where) {
    const int fd = file.temporary_.get();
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
      AbandonAndRaise(file, MessageForOpenError(err, OpenedFor::Writing), where, err);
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

ReplacementFile::~ReplacementFile() {
  // A moved-from or committed replacement has no temporary left to remove.
  if (temporary_.IsOpen()) ReplacementSteps::Abandon(*this);
}

ReplacementFile BeginReplacement(NameTable& names, const std::string& dosName,
                                 const DriveMap& drives, Location where, Durability durability) {
  HostPath host = ResolveDosName(names, dosName, drives, where);
  if (!host.directoryFound) RaisePathNotFound(host, where);
  ReplacementFile file;
  file.targetPath_ = host.path;
  file.targetLeaf_ = host.leaf;
  file.directoryFd_ = host.directory.fd;
  file.directory_ = std::move(host.kept);
  file.durability_ = durability;
  switch (host.kind) {
    case NameKind::Missing:
      if (!ReplacementSteps::CreateUnnamed(file, where)) {
        ReplacementSteps::CreateTemporary(file, where);
      }
      // Counted as there from now on: a later look for it under another
      // case is to find it, as it will be once committed.
      platform::AddName(names, host.directory, host.leaf);
      break;
    // A link is a name like any other: the new file takes its place, with
    // the mode and owner of a new file.
    case NameKind::SymbolicLink: ReplacementSteps::CreateTemporary(file, where); break;
    case NameKind::RegularFile: {
      if (platform::IsReadOnly(host.info.st_mode)) {
        platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path,
                               platform::kReadOnlyFile);
      }
      const struct stat old = ReplacementSteps::LockOldFile(file, where);
      ReplacementSteps::CreateTemporary(file, where);
      ReplacementSteps::KeepOwnerAndMode(file, old, where);
      break;
    }
    case NameKind::Directory:
      platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path,
                             platform::kIsDirectory);
    case NameKind::Special:
      platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path,
                             platform::kNotRegularFile);
  }
  return file;
}

void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where) {
  file.buffer_.append(bytes);
  // An unnamed file keeps its bytes until the commit, so that they can
  // still take the named way should the system not link it.
  if (file.buffer_.size() >= kFlushSize && !ReplacementSteps::IsUnnamed(file)) {
    ReplacementSteps::WriteBuffer(file, where);
  }
}

void FinishReplacement(ReplacementFile& file, Location where) {
  if (file.finished_ || !file.temporary_.IsOpen()) return;
  if (ReplacementSteps::IsUnnamed(file)) {
    ReplacementSteps::FinishUnnamed(file, where);
  } else {
    ReplacementSteps::FinishNamed(file, where);
  }
  file.finished_ = true;
}

void CommitReplacement(ReplacementFile& file, Location where) {
  FinishReplacement(file, where);
  if (ReplacementSteps::IsUnnamed(file) && ReplacementSteps::CommitUnnamed(file, where)) return;
  ReplacementSteps::CommitNamed(file, where);
}

}  // namespace tally
