// How the file layer ends a run for a file: one family of raises for every
// system, each naming the file as the operator knows it (the display name,
// never a temporary beside it) with the message and the reason for the
// system's error value. The tables from error value to message and reason
// are the system's own (posix/file_errors.cpp, windows/windows_errors.cpp).
// Used only inside src/platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/file_refusals.h"

namespace tally::platform {

// The error value a failed call left: errno, or Windows' last error; 0 for
// none.
using SystemError = int;

// What a file is opened for: a missing name means another thing for each.
enum class FilePurpose : std::uint8_t { Reading, Writing };

// The message for an open (or create, link, rename) that failed with err.
// A missing name is "File not found" only when the file was opened for
// reading; when writing, the name was missing because of its directory.
ErrorMessage MessageForOpenError(SystemError err, FilePurpose purpose);
// The message for a failed write, flush, cut or close: no room is "Disk
// full", anything else "Path/File access error".
ErrorMessage MessageForWriteError(SystemError err);
// The message for a failed read or look at an open file.
ErrorMessage MessageForReadError(SystemError err);
// Why the call failed, as standard error gives it.
std::string ReasonForError(SystemError err);

// Ends the run for a call on the file shown as shownName that failed with
// err.
[[noreturn]] void RaiseSystemError(ErrorMessage message, Location where,
                                   const std::string& shownName, SystemError err);
// The same with the message for a failed open, read or write.
[[noreturn]] void RaiseOpenFailure(FilePurpose purpose, SystemError err, Location where,
                                   const std::string& shownName);
[[noreturn]] void RaiseReadFailure(SystemError err, Location where, const std::string& shownName);
[[noreturn]] void RaiseWriteFailure(SystemError err, Location where, const std::string& shownName);
// Ends the run for a file that the program refuses itself, with one of the
// fixed reasons of file_refusals.h.
[[noreturn]] void RaiseRefusal(ErrorMessage message, Location where, const std::string& shownName,
                               std::string_view reason);

}  // namespace tally::platform
