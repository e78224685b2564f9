// The value by which the system knows an open file: a descriptor number on
// POSIX systems, a HANDLE on Windows. Both fit an integer the size of a
// pointer, so the shared file code carries either without knowing which.
// Used only inside src/platform.
#pragma once

#include <cstdint>

namespace tally::platform {

using SystemHandle = std::intptr_t;
// No file: -1 is no descriptor, and INVALID_HANDLE_VALUE.
inline constexpr SystemHandle kNoHandle = -1;

// Closes the file; 0 or the system's error value. The handle is gone
// either way. Defined per system.
int CloseSystemHandle(SystemHandle handle);

}  // namespace tally::platform
