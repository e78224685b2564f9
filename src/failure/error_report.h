// The one failure type of the program. Every module throws an ErrorReport
// for every failure; only the driver catches it, prints the standard report
// and ends the run. Nothing recovers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

enum class ErrorMessage : std::uint8_t {
  FileNotFound,
  PathNotFound,
  PathFileAccessError,
  PermissionDenied,
  InputPastEndOfFile,
  DiskFull,
  Overflow,
  IllegalFunctionCall,
  OutOfStringSpace,
  Break,  // Ctrl-C or a terminating signal; reported as "*Break*" alone
};

// The fixed identification of the failing step, printed as SSSS:OOOO.
// Every value in use is named in error_locations.h.
struct Location {
  std::uint16_t segment;
  std::uint16_t offset;
  bool operator==(const Location&) const = default;
};

// The file that a failed file operation concerns, for the operator: the
// name as the program used it on the host ("MSGS/sfmsg07.idx"), or the
// setting that put it out of reach ("TALLYCNF_DRIVE_C=/srv/bbs/c"), and
// why ("No such file or directory").
struct FailedFile {
  std::string path;
  std::string reason;
};

struct ErrorReport {
  ErrorMessage message;
  Location location;
  std::optional<FailedFile> file = std::nullopt;  // none for a failure that names no file
};

[[noreturn]] void RaiseError(ErrorMessage message, Location location);
// The failure of an operation on a file: the report names it.
[[noreturn]] void RaiseFileError(ErrorMessage message, Location location, FailedFile file);

// The text of a message as the report prints it, e.g. "File not found".
std::string_view MessageText(ErrorMessage message);

}  // namespace tally
