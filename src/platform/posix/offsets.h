// File offsets and lengths between the program's integers (std::int64_t)
// and the system's (off_t); those between the program's and memory's
// (std::size_t) are file_counts.h. The build asks the C
// library for a 64-bit off_t; on a 32-bit system it would otherwise be
// 32-bit, and then no directory of ext4 could be read (its entries' offsets
// are 64-bit) and no file of 2 GiB or more measured. A C library that does
// not give one is refused here, when the program is built, rather than by a
// failing run. Used only inside src/platform.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <limits>

#include "platform/file_counts.h"

static_assert(std::numeric_limits<off_t>::is_signed && sizeof(off_t) == 8,
              "off_t must be 64-bit: build with _FILE_OFFSET_BITS=64");

namespace tally::platform {

// An offset or length of the program as the system takes it, and back: the
// two types have the same range, so no value changes.
constexpr off_t SystemOffset(std::int64_t offset) {
  return offset;
}
constexpr std::int64_t ProgramOffset(off_t offset) {
  return offset;
}
constexpr std::int64_t LengthOf(const struct stat& info) {
  return info.st_size;
}

}  // namespace tally::platform
