// Putting a file's bytes on the disk on Windows: FlushFileBuffers writes
// the file's data and its details together and waits; nothing starts a
// file's writing early, so every wait goes to the flush.
#include "platform/file_primitives.h"
#include "platform/windows/windows_errors.h"

namespace tally::platform {

SystemError SyncData(SystemHandle file) {
  return FlushToDisk(file);
}

DiskWay DiskWayOf(SystemHandle) {
  return DiskWay::EachFile;
}

SystemError StartWriteBack(SystemHandle) {
  return 0;
}

// Windows syncs each file on its own.
bool SyncFileSystem(SystemHandle, SystemError& err) {
  err = 0;
  return false;
}

SystemError WaitForWriteBack(SystemHandle file) {
  return SyncData(file);
}

}  // namespace tally::platform
