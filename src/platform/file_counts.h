// Counts of bytes between memory's integers (std::size_t) and the
// program's file offsets and lengths (std::int64_t), checked: on a 32-bit
// system a file can hold more than the address space. Used only inside
// src/platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "failure/error_report.h"

namespace tally::platform {

// The size of bytes in memory as a file offset or length. No object is
// larger than the int64 range; a size that were would be text beyond the
// program's storage.
inline std::int64_t FileCount(std::size_t size, Location where) {
  if (!std::in_range<std::int64_t>(size)) RaiseError(ErrorMessage::OutOfStringSpace, where);
  return static_cast<std::int64_t>(size);
}

// A count of a file's bytes (never negative) as the size of a buffer that
// holds them. On a 32-bit system a file can hold more than the address
// space: those bytes cannot be taken into storage.
inline std::size_t BufferSize(std::int64_t count, Location where) {
  if (!std::in_range<std::size_t>(count)) RaiseError(ErrorMessage::OutOfStringSpace, where);
  return static_cast<std::size_t>(count);
}

}  // namespace tally::platform
