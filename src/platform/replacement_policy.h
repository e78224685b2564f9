// What every system's replacement of a whole file (replacement_file.cpp
// beside the system's other files) does alike: how much it gathers before
// a write, how many names it tries for a temporary, and which name a report
// of its failure gives. Used only inside src/platform.
#pragma once

#include <cstddef>
#include <string>

#include "failure/error_report.h"
#include "platform/file_failures.h"

namespace tally::platform {

// Bytes gathered before they are written to the temporary file.
inline constexpr std::size_t kReplacementBufferSize = 65536;
// Names tried for a temporary before the replacement gives up.
inline constexpr unsigned kTemporaryNameAttempts = 100;

// Ends the run for a replacement whose step failed with err: the report
// names the file to be replaced, as the operator knows it, never the
// temporary beside it, which is the program's own and is gone by then.
[[noreturn]] void RaiseReplacementFailure(ErrorMessage message, Location where,
                                          const std::string& shownTarget, SystemError err);

}  // namespace tally::platform
