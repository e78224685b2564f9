/*
 * Fills a reading with the local date and time, down to hundredths of a second.
 */
#include "platform/system_clock.h"

#include "platform/windows/windows_system.h"

namespace tally::platform {

bool ReadSystemClock(ClockReading& reading) {
  // GetLocalTime cannot fail.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // A second of 60 is held at 59; 987 milliseconds become 98 hundredths.
  reading = ClockReading{now.wYear,
                         now.wMonth,
                         now.wDay,
                         now.wHour,
                         now.wMinute,
                         now.wSecond > 59 ? 59 : now.wSecond,
                         now.wMilliseconds / 10};
  return true;
}

}  // namespace tally::platform
