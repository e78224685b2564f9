// The system-call side shared by the file operations: calls retried when a
// signal interrupts them, and the mapping of their errors to the program's
// error messages. Used only inside src/platform.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/file_refusals.h"

namespace tally::platform {

// Ends the run for a system call on the file at path that failed with err:
// the report names the file, with the system's reason for err.
[[noreturn]] void RaiseSystemError(ErrorMessage message, Location where, const std::string& path,
                                   int err);

// What a file is opened for: a missing name means another thing for each.
enum class OpenedFor { Reading, Writing };

// The same with the message for a failed open, read or write (below).
[[noreturn]] void RaiseOpenFailure(OpenedFor purpose, int err, Location where,
                                   const std::string& path);
[[noreturn]] void RaiseReadFailure(int err, Location where, const std::string& path);
[[noreturn]] void RaiseWriteFailure(int err, Location where, const std::string& path);

// Ends the run for a file that the program refuses itself, with a fixed
// reason (one of those below).
[[noreturn]] void RaiseRefusal(ErrorMessage message, Location where, const std::string& path,
                               std::string_view reason);

// The message for an open (or create) that failed with err. A missing name
// is "File not found" only when the file was opened for reading; when
// creating, the name was missing because of its directory.
ErrorMessage MessageForOpenError(int err, OpenedFor purpose);

// The message for a failed write, fsync, truncate or close: no room is
// "Disk full", anything else "Path/File access error".
ErrorMessage MessageForWriteError(int err);

// The message for a failed read or fstat.
ErrorMessage MessageForReadError(int err);

// open() retried on EINTR, never inherited by a child and never taking a
// controlling terminal; -1 with errno set on failure.
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0);

// The same for a name in the directory that dirFd holds (openat).
int OpenAtRetrying(int dirFd, const std::string& name, int flags, mode_t mode = 0);

// flock(fd, LOCK_EX | LOCK_NB) retried on EINTR; 0 or an errno value.
int LockExclusiveNow(int fd);

// Writes all bytes at offset (pwrite, short writes continued, EINTR
// retried); 0 or the errno value of the write that failed.
int WriteAllAt(int fd, off_t offset, const char* data, std::size_t size);

// The same at the file's position (write).
int WriteAll(int fd, const char* data, std::size_t size);

// Reads up to size bytes at offset until the end of the file; the count
// read, or -1 with errno set (EOVERFLOW for a size the count could not
// hold).
ssize_t ReadAllAt(int fd, off_t offset, char* data, std::size_t size);

// ftruncate() retried on EINTR; 0 or an errno value.
int TruncateFile(int fd, off_t length);

// fsync() retried on EINTR; a file that cannot be synced (EINVAL: not a
// regular file, e.g. a device) is no error. 0 or an errno value.
int SyncFile(int fd);

// close(); on Linux the descriptor is gone even when EINTR is reported, so
// that is no error. 0 or an errno value.
int CloseDescriptor(int fd);

// True when the mode has no write permission bit at all: such a file
// counts as read-only for every user, root included (root would otherwise
// write it regardless of the bits).
bool IsReadOnly(mode_t mode);

}  // namespace tally::platform
