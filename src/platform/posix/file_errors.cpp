#include "platform/posix/file_errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/offsets.h"
#include "platform/standard_streams.h"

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

int LockExclusiveNow(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

SystemError WriteAllAt(SystemHandle file, std::int64_t offset, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = pwrite(Fd(file), data, size, SystemOffset(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;  // no progress: no room
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return 0;
}

SystemError WriteAllHere(SystemHandle file, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(Fd(file), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;  // no progress: no room
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

SystemError ReadAllAt(SystemHandle file, std::int64_t offset, char* data, std::size_t size,
                      std::size_t& count) {
  count = 0;
  // The count read must fit the result (and so an offset).
  if (!std::in_range<ssize_t>(size)) return EOVERFLOW;
  while (count < size) {
    const ssize_t got = pread(Fd(file), data + count, size - count,
                              SystemOffset(offset) + static_cast<off_t>(count));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  return 0;
}

SystemError CutAt(SystemHandle file, std::int64_t length) {
  while (ftruncate(Fd(file), SystemOffset(length)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

SystemError SizeOf(SystemHandle file, std::int64_t& length) {
  struct stat info {};
  if (fstat(Fd(file), &info) != 0) return errno;
  length = LengthOf(info);
  return 0;
}

// A file that cannot be synced (EINVAL: not a regular file, e.g. a device)
// is no error.
SystemError FlushToDisk(SystemHandle file) {
  while (fsync(Fd(file)) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL) return 0;
    return errno;
  }
  return 0;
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
