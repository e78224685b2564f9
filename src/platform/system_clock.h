// The system's local clock, as each system reads it. Used only inside
// src/platform.
#pragma once

#include "platform/clock.h"

namespace tally::platform {

// The local date and time now; false when the system gives no reading.
bool ReadSystemClock(ClockReading& reading);

}  // namespace tally::platform
