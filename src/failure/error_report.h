// The one failure type of the program. Every module throws an ErrorReport
// for every failure; only the driver catches it, prints the standard report
// and ends the run. Nothing recovers.
#pragma once

#include <cstdint>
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

struct ErrorReport {
  ErrorMessage message;
  Location location;
};

[[noreturn]] void RaiseError(ErrorMessage message, Location location);

// The text of a message as the report prints it, e.g. "File not found".
std::string_view MessageText(ErrorMessage message);

}  // namespace tally
