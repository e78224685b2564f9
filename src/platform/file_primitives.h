// The calls on an open file that every system gives the shared file code:
// each returns 0 or the system's error value and never raises, so that
// what a failure means is decided once, by the caller. Defined per system.
// Used only inside src/platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_failures.h"
#include "platform/system_handle.h"

namespace tally::platform {

// Reads up to size bytes at offset, going on until the end of the file;
// count is what was read. A size larger than a count of the system's can
// hold fails.
SystemError ReadAllAt(SystemHandle file, std::int64_t offset, char* data, std::size_t size,
                      std::size_t& count);
// Writes all bytes at offset.
SystemError WriteAllAt(SystemHandle file, std::int64_t offset, const char* data, std::size_t size);
// Writes all bytes at the file's position.
SystemError WriteAllHere(SystemHandle file, const char* data, std::size_t size);
// Makes the file end at length.
SystemError CutAt(SystemHandle file, std::int64_t length);
// The file's length now.
SystemError SizeOf(SystemHandle file, std::int64_t& length);
// Puts the file's bytes on the disk; a file that cannot be (a device) is
// no error.
SystemError FlushToDisk(SystemHandle file);
// Puts the file's bytes on the disk, with what is needed to read them back
// (its length) but no other details of the file (fdatasync where there is
// one); a file that cannot be is no error.
SystemError SyncData(SystemHandle file);
// How the files of a batch on the file system that the file lies on reach
// the disk, asked once for each directory.
enum class DiskWay : std::uint8_t {
  // Each file synced on its own (a network or FUSE file system, whose
  // sync of the whole may do less; Windows).
  EachFile,
  // One sync of the whole file system, as sure there as a sync of each
  // file, then each file's own write-back waited for, to report what it met.
  WholeFileSystem,
  // No disk behind it (tmpfs): a file's bytes are as lasting as they will
  // be once written, and no write-back is started or waited for.
  InMemory,
};
DiskWay DiskWayOf(SystemHandle file);
// Starts writing the file's bytes to the disk and returns without waiting,
// so that the writes of many files go out together before SyncData waits
// for each; nothing where the system has no such call.
SystemError StartWriteBack(SystemHandle file);
// Puts everything written to the file system that the file lies on on the
// disk at once, the details that name and size its files included, with
// one flush of the disk's cache for all of them: for many files this costs
// about what one file's sync does. False, with nothing done, where the
// system has no such call; each file is then synced on its own.
bool SyncFileSystem(SystemHandle file, SystemError& err);
// Waits until the file's write-back, started before, is done, and reports
// what it met; a wait of this kind alone leaves the file's size and place
// off the disk, so it serves only after SyncFileSystem.
SystemError WaitForWriteBack(SystemHandle file);
// The first offset at or after offset where the file may hold bytes other
// than zeros (input_file.h's NextDataOffset) in next.
SystemError NextDataAt(SystemHandle file, std::int64_t offset, std::int64_t& next);

}  // namespace tally::platform
