// Putting a file's bytes on the disk: started for many files at once, then
// waited for one by one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_primitives.h"
#include "platform/posix/file_errors.h"

namespace tally::platform {

SystemError SyncData(SystemHandle file) {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
  while (fdatasync(Fd(file)) != 0) {
#else
  while (fsync(Fd(file)) != 0) {
#endif
    if (errno == EINTR) continue;
    // A file that cannot be synced (a device, a pipe) has nothing to lose.
    if (errno == EINVAL || errno == EROFS) return 0;
    return errno;
  }
  return 0;
}

SystemError StartWriteBack(SystemHandle file) {
#ifdef SYNC_FILE_RANGE_WRITE
  // The whole file (a length of 0 reaches to its end); the wait is
  // SyncData's, which also reports what the write-back met.
  while (sync_file_range(Fd(file), 0, 0, SYNC_FILE_RANGE_WRITE) != 0) {
    if (errno == EINTR) continue;
    // A file system or a system that cannot start it early leaves the
    // writing to the wait.
    if (errno == ENOSYS || errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP) return 0;
    return errno;
  }
#else
  (void)file;
#endif
  return 0;
}

}  // namespace tally::platform
