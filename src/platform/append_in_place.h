// Appending to a file that is open for reading and writing, the same on
// every system: where writing starts, and a write that leaves the file
// either with the new bytes at its end or as it was. Used only inside
// src/platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/system_handle.h"

namespace tally::platform {

// Where appending to the file starts: at its first Ctrl-Z within its last
// 128 bytes; else at the first of the NUL bytes that end the file within
// those bytes (what a crash in the middle of an append leaves); else at
// its end.
std::int64_t AppendOffset(SystemHandle file, const std::string& shownName, Location where);

// Writes the bytes at writeOffset and, where the file went on behind them,
// cuts it there, as one step that the end of the process does not part. On failure the bytes
// that lay from writeOffset on are put back and the file's old length
// restored; the first failure is the one reported. Returns the new end.
std::int64_t AppendInPlace(SystemHandle file, std::int64_t writeOffset, std::string_view bytes,
                           const std::string& shownName, Location where);

}  // namespace tally::platform
