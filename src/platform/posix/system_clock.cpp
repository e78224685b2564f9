#include "platform/system_clock.h"

#include <time.h>

#include <limits>

// The build asks the C library for a 64-bit time_t; a 32-bit one, the
// default of 32-bit systems, cannot hold a time after 2038-01-19 03:14:07
// UTC, and the clock would fail from then on.
static_assert(std::numeric_limits<time_t>::is_signed && sizeof(time_t) == 8,
              "time_t must be 64-bit: build with _TIME_BITS=64 (glibc 2.34 or later)");

namespace tally::platform {

bool ReadSystemClock(ClockReading& reading) {
  timespec now{};
  tm local{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr) {
    return false;
  }
  reading = ClockReading{
      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
      // A leap second reads as the last second of its minute.
      local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
  return true;
}

}  // namespace tally::platform
