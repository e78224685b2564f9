// The system-call side shared by the file operations on this system: calls
// retried when a signal interrupts them, and (in file_errors.cpp) the
// primitives of file_primitives.h and the table from errno values to the
// program's error messages and reasons. Used only inside src/platform.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/file_primitives.h"

namespace tally::platform {

// A descriptor number as the system calls take it: on this system a
// handle is one.
inline int Fd(SystemHandle handle) {
  return static_cast<int>(handle);
}

// open() retried on EINTR, never inherited by a child and never taking a
// controlling terminal; -1 with errno set on failure.
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0);

// The same for a name in the directory that dirFd holds (openat).
int OpenAtRetrying(int dirFd, const std::string& name, int flags, mode_t mode = 0);

// The lock between runs, taken without waiting: 0 once it is held, or
// once only readers were found in its way (see file_errors.cpp); EWOULDBLOCK
// when another run or writer holds the file locked; or an errno value.
int LockExclusiveNow(int fd);

// Puts the names in the directory that dirFd holds on the disk. The held
// descriptor may serve only as a place (O_PATH), so the directory is
// opened again for the sync; a directory this user may not open for
// reading is no error: its new names are in place, and only their lasting
// through a crash is left to the file system. 0 or an errno value.
int SyncDirectoryAt(int dirFd);

// close(); on Linux the descriptor is gone even when EINTR is reported, so
// that is no error. 0 or an errno value.
int CloseDescriptor(int fd);

// True when the mode has no write permission bit at all: such a file
// counts as read-only for every user, root included (root would otherwise
// write it regardless of the bits).
bool IsReadOnly(mode_t mode);

}  // namespace tally::platform
