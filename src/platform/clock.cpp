#include "platform/clock.h"
namespace tally {
ClockReading ReadLocalClock() { return ClockReading{2000, 1, 1, 0, 0, 0, 0}; }
}  // namespace tally
