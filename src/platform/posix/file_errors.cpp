#include "platform/posix/file_errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/offsets.h"
#include "platform/system_reason.h"

namespace tally::platform {

// The program takes its locks without waiting, so a file refused with
// EWOULDBLOCK is one that another run holds locked; the system's own text
// for that ("Resource temporarily unavailable") would not tell the operator
// so.
std::string ReasonForError(SystemError err) {
  if (err == EWOULDBLOCK) return std::string(kInUseByAnotherRun);
  return SystemReason(err);
}

ErrorKind KindOfError(SystemError err) {
  switch (err) {
    case ENOENT: return ErrorKind::NameMissing;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ErrorKind::PathUnreachable;
    case EWOULDBLOCK:
    case ETXTBSY: return ErrorKind::HeldElsewhere;
    case ENOSPC:
    case EDQUOT: return ErrorKind::NoRoom;
    case EFBIG: return ErrorKind::TooLarge;
    // EACCES, EPERM, EISDIR, EROFS, EIO, EMFILE and every other value.
    default: return ErrorKind::Other;
  }
}

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenAtRetrying(int dirFd, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = openat(dirFd, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

// The lock of the old kind: a whole-file flock, which any account that may
// read the file can take as well.
int FlockExclusiveNow(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  return lock;
}

// fcntl(fd, command, lock) retried on EINTR; 0 or an errno value.
int LockCall(int fd, int command, struct flock& lock) {
  while (fcntl(fd, command, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

#ifdef F_OFD_SETLK
// Whether anyone holds a write lock on the file: only one who has it open
// for writing can. 0, EWOULDBLOCK, or the errno value of the question.
int WriteLockHeldElsewhere(int fd) {
  struct flock held = WholeFile(F_WRLCK);
  if (const int err = LockCall(fd, F_OFD_GETLK, held); err != 0) return err;
  return held.l_type == F_WRLCK ? EWOULDBLOCK : 0;
}
#endif

}  // namespace

// A write lock on the open file description, over the whole file: it
// belongs to this open file, not to the process, so no other descriptor's
// close lets it go, and another open of the file in this process is
// refused it as another process would be. Only a descriptor open for
// writing can take it. A lock held for reading, which anyone who may read
// the file can take, refuses it too: the conflict is then asked for, and
// only another write lock (a second run, or another writer) makes the file
// "in use"; a reader's lock is gone past, the run going on without its
// own. A descriptor open only for reading (a leftover looked at, an old
// file this user may not write) asks whether a write lock is held, and
// takes a flock as before. A system that has no such locks (Linux before
// 3.15) gets the flock alone.
int LockExclusiveNow(int fd) {
#ifdef F_OFD_SETLK
  // Tries a few times: a conflicting lock may go between the refusal and
  // the question.
  constexpr int kTries = 3;
  for (int i = 0; i < kTries; ++i) {
    struct flock lock = WholeFile(F_WRLCK);
    const int err = LockCall(fd, F_OFD_SETLK, lock);
    if (err == 0) return 0;
    if (err == EINVAL) return FlockExclusiveNow(fd);
    if (err == EBADF) {
      const int held = WriteLockHeldElsewhere(fd);
      return held != 0 ? held : FlockExclusiveNow(fd);
    }
    if (err != EAGAIN && err != EACCES) return err;
    struct flock conflict = WholeFile(F_WRLCK);
    if (const int askErr = LockCall(fd, F_OFD_GETLK, conflict); askErr != 0) return askErr;
    if (conflict.l_type == F_WRLCK) return EWOULDBLOCK;
    if (conflict.l_type == F_RDLCK) return 0;
  }
  // Refused each time, the conflict gone each time it was asked for: no
  // write lock was ever seen.
  return 0;
#else
  return FlockExclusiveNow(fd);
#endif
}

int SyncDirectoryAt(int dirFd) {
  const int fd = OpenAtRetrying(dirFd, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 0;
  const SystemError err = FlushToDisk(SystemHandle{fd});
  const int closeErr = CloseDescriptor(fd);
  return err != 0 ? err : closeErr;
}

int CloseDescriptor(int fd) {
  if (close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

int CloseSystemHandle(SystemHandle handle) {
  return CloseDescriptor(Fd(handle));
}

bool IsReadOnly(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace tally::platform
