/*
 * Takes the system's local time in one call, so that its fields belong to the same moment.
 */
#include "platform/clock.h"

#include "platform/windows/windows_system.h"

namespace tally {

ClockReading ReadLocalClock() {
  // GetLocalTime cannot fail.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // A second of 60 is held at 59; milliseconds are cut to hundredths, so 987 gives 98.
  return ClockReading{now.wYear,
                      now.wMonth,
                      now.wDay,
                      now.wHour,
                      now.wMinute,
                      now.wSecond > 59 ? 59 : now.wSecond,
                      now.wMilliseconds / 10};
}

}  // namespace tally
