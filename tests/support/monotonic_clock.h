// Milliseconds of the monotonic clock, for the tests' deadlines.
#pragma once

#include <time.h>

namespace tally::testing {

inline long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace tally::testing
