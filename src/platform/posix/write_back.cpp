// Putting a file's bytes on the disk: started for many files at once, then
// waited for together (one sync of their file system where that is as
// sure as a sync of each) or one by one.
#include <fcntl.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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

#ifdef __linux__
namespace {

// File systems are told apart by their type, compared in 32 bits: the
// field is narrower on some systems.
constexpr std::uint32_t kExt4 = 0xEF53;  // ext2, ext3 and ext4 alike
constexpr std::uint32_t kXfs = 0x58465342;
constexpr std::uint32_t kBtrfs = 0x9123683E;
constexpr std::uint32_t kF2fs = 0xF2F52010;
constexpr std::uint32_t kTmpfs = 0x01021994;
constexpr std::uint32_t kRamfs = 0x858458F6;

}  // namespace
#endif

// The local file systems whose sync of the whole puts every file's bytes,
// size and place on the disk with one flush, as a sync of each file would
// one by one; those in memory alone; elsewhere each file on its own.
DiskWay DiskWayOf(SystemHandle file) {
#ifdef __linux__
  struct statfs system {};
  if (fstatfs(Fd(file), &system) != 0) return DiskWay::EachFile;
  const auto type = static_cast<std::uint32_t>(system.f_type);
  if (type == kTmpfs || type == kRamfs) return DiskWay::InMemory;
  if (type == kExt4 || type == kXfs || type == kBtrfs || type == kF2fs) {
    return DiskWay::WholeFileSystem;
  }
#else
  (void)file;
#endif
  return DiskWay::EachFile;
}

bool SyncFileSystem(SystemHandle file, SystemError& err) {
  err = 0;
#ifdef __linux__
  // Whatever else is waiting to be written on that file system goes with
  // the batch's files: the kernel writes it within seconds anyway.
  while (syncfs(Fd(file)) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOSYS) return false;
    err = errno;
    break;
  }
  return true;
#else
  (void)file;
  return false;
#endif
}

SystemError WaitForWriteBack(SystemHandle file) {
#ifdef SYNC_FILE_RANGE_WRITE
  constexpr unsigned kWholeWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  while (sync_file_range(Fd(file), 0, 0, kWholeWait) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOSYS || errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP) {
      return SyncData(file);
    }
    return errno;
  }
  return 0;
#else
  return SyncData(file);
#endif
}

}  // namespace tally::platform
