// How much a replacement of a whole file gathers before a write, and how
// many names it tries for a temporary (replacement_file.cpp). Used only
// inside src/platform.
#pragma once

#include <cstddef>

namespace tally::platform {

// Bytes gathered before they are written to the temporary file.
inline constexpr std::size_t kReplacementBufferSize = 65536;
// Names tried for a temporary before the replacement gives up.
inline constexpr unsigned kTemporaryNameAttempts = 100;

}  // namespace tally::platform
