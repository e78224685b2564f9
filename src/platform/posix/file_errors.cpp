#include "platform/posix/file_errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/standard_streams.h"

namespace tally::platform {
namespace {

// Why a call on a file failed, as standard error gives it. The program
// takes its locks without waiting, so a file refused with EWOULDBLOCK is
// one that another run holds locked; the system's own text for that
// ("Resource temporarily unavailable") would not tell the operator so.
std::string ReasonFor(int err) {
  if (err == EWOULDBLOCK) return std::string(kInUseByAnotherRun);
  return SystemReason(err);
}

}  // namespace

void RaiseSystemError(ErrorMessage message, Location where, const std::string& path, int err) {
  RaiseFileError(message, where, FailedFile{path, ReasonFor(err)});
}

void RaiseOpenFailure(OpenedFor purpose, int err, Location where, const std::string& path) {
  RaiseSystemError(MessageForOpenError(err, purpose), where, path, err);
}

void RaiseReadFailure(int err, Location where, const std::string& path) {
  RaiseSystemError(MessageForReadError(err), where, path, err);
}

void RaiseWriteFailure(int err, Location where, const std::string& path) {
  RaiseSystemError(MessageForWriteError(err), where, path, err);
}

void RaiseRefusal(ErrorMessage message, Location where, const std::string& path,
                  std::string_view reason) {
  RaiseFileError(message, where, FailedFile{path, std::string(reason)});
}

ErrorMessage MessageForOpenError(int err, OpenedFor purpose) {
  switch (err) {
    case ENOENT:
      return purpose == OpenedFor::Reading ? ErrorMessage::FileNotFound
                                           : ErrorMessage::PathNotFound;
    // A component on the way is no directory, or the name cannot be reached.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ErrorMessage::PathNotFound;
    // Held or in use by another process in a way that refuses the open.
    case EWOULDBLOCK:
    case ETXTBSY: return ErrorMessage::PermissionDenied;
    case ENOSPC:
    case EDQUOT: return ErrorMessage::DiskFull;
    // EACCES, EPERM, EISDIR, EROFS, and every unexpected error (EIO, EMFILE,
    // ...): the existing file cannot be opened in the way asked for, which is
    // the closest of the fixed messages.
    default: return ErrorMessage::PathFileAccessError;
  }
}

ErrorMessage MessageForWriteError(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorMessage::DiskFull;
    // EIO and other unexpected errors are not a lack of room; telling the
    // operator "Disk full" would send them the wrong way.
    default: return ErrorMessage::PathFileAccessError;
  }
}

ErrorMessage MessageForReadError(int) {
  return ErrorMessage::PathFileAccessError;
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

int WriteAllAt(int fd, off_t offset, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = pwrite(fd, data, size, offset);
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

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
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

ssize_t ReadAllAt(int fd, off_t offset, char* data, std::size_t size) {
  // The count read must fit the result (and so an offset).
  if (!std::in_range<ssize_t>(size)) {
    errno = EOVERFLOW;
    return -1;
  }
  std::size_t total = 0;
  while (total < size) {
    const ssize_t got = pread(fd, data + total, size - total, offset + static_cast<off_t>(total));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(total);
}

int TruncateFile(int fd, off_t length) {
  while (ftruncate(fd, length) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SyncFile(int fd) {
  while (fsync(fd) != 0) {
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

bool IsReadOnly(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace tally::platform
