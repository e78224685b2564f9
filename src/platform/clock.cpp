#include "platform/clock.h"

#include <time.h>

#include "failure/error_locations.h"

namespace tally {

ClockReading ReadLocalClock() {
  timespec now{};
  tm local{};
  // Neither fails on a working system; should one, no reading can be given.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr) {
    RaiseError(ErrorMessage::IllegalFunctionCall, at::kReadClock);
  }
  return ClockReading{
      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
      // A leap second reads as the last second of its minute.
      local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

}  // namespace tally
