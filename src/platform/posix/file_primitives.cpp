// The calls on an open file that the shared file code makes
// (file_primitives.h): whole reads and writes that go on after a short
// count or an interruption, the cut, the length and the flush.
#include "platform/file_primitives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/file_errors.h"
#include "platform/posix/offsets.h"

namespace tally::platform {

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

}  // namespace tally::platform
