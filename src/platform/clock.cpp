#include "platform/clock.h"

#include "failure/error_locations.h"
#include "platform/system_clock.h"

namespace tally {

ClockReading ReadLocalClock() {
  ClockReading reading{};
  // No working system fails to give one; should one, no reading can be
  // given.
  if (!platform::ReadSystemClock(reading)) {
    RaiseError(ErrorMessage::IllegalFunctionCall, at::kReadClock);
  }
  return reading;
}

}  // namespace tally
