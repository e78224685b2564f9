// The mapping of Windows' error codes to the program's error messages, and
// the file calls that every file kind shares. Used only inside
// src/platform/windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/file_refusals.h"
#include "platform/windows/windows_system.h"

namespace tally::platform {

enum class OpenPurpose : std::uint8_t { Reading, Writing };

// The message for an open (or create) that failed with error. A missing file
// is "File not found" only when reading; a missing directory on the way is
// always "Path not found"; a file that another process holds in a way that
// refuses us (a sharing or lock violation) is "Permission denied", as DOS
// reported a sharing violation.
ErrorMessage MessageForOpenError(DWORD error, OpenPurpose purpose);
// A failed write, flush, cut or close: no room is "Disk full", anything
// else "Path/File access error".
ErrorMessage MessageForWriteError(DWORD error);
ErrorMessage MessageForReadError(DWORD error);

// Ends the run for a call on the file at path (a full host name) that
// failed with error: the report names the file, with the system's reason.
[[noreturn]] void RaiseSystemError(ErrorMessage message, Location where, const std::wstring& path,
                                   DWORD error);
// The same with the message for a failed open, read or write.
[[noreturn]] void RaiseOpenFailure(OpenPurpose purpose, DWORD error, Location where,
                                   const std::wstring& path);
[[noreturn]] void RaiseReadFailure(DWORD error, Location where, const std::wstring& path);
[[noreturn]] void RaiseWriteFailure(DWORD error, Location where, const std::wstring& path);
// Ends the run for a file that the program refuses itself, with one of the
// fixed reasons.
[[noreturn]] void RaiseRefusal(ErrorMessage message, Location where, const std::wstring& path,
                               std::string_view reason);
// The name of a host path as a report shows it: UTF-8, without the prefix
// of long names.
std::string ShownName(const std::wstring& path);

// True for the errors that name a file another process holds open or
// locked: the one condition that may clear by itself within moments.
bool IsSharingError(DWORD error);

// Reads up to size bytes at offset, going on until the end of the file;
// true with the count read, or false (GetLastError tells why).
bool ReadAllAt(HANDLE file, std::int64_t offset, char* data, std::size_t size, std::size_t& count);
// Writes all bytes at offset; false on failure (GetLastError tells why).
bool WriteAllAt(HANDLE file, std::int64_t offset, const char* data, std::size_t size);
// Writes all bytes at the file's position.
bool WriteAll(HANDLE file, const char* data, std::size_t size);
// Makes the file end at length.
bool CutFileAt(HANDLE file, std::int64_t length);
bool FileSizeOf(HANDLE file, std::int64_t& size);

// True when an opened handle is a file on a disk and no directory: devices
// (CON, NUL, COM1), pipes and the like are refused, never waited on.
bool IsRegularDiskFile(HANDLE file);

}  // namespace tally::platform
