/*
 * Checks the local clock by turning its reading back into seconds and holding it between two
 * system times taken around the call.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tally {
namespace {

TEST(Clock, ReadsTheLocalDateAndTimeWithHundredths) {
  const std::time_t before = std::time(nullptr);
  const ClockReading clock = ReadLocalClock();
  const std::time_t after = std::time(nullptr);

  std::tm reading{};
  reading.tm_year = clock.year - 1900;
  reading.tm_mon = clock.month - 1;
  reading.tm_mday = clock.day;
  reading.tm_hour = clock.hour;
  reading.tm_min = clock.minute;
  reading.tm_sec = clock.second;
  // -1 lets mktime decide on daylight saving; 0 would put a summer reading an hour off.
  reading.tm_isdst = -1;
  const std::time_t read = std::mktime(&reading);  // local time back to seconds
  EXPECT_GE(read, before - 1);
  EXPECT_LE(read, after + 1);
  EXPECT_GE(clock.hundredths, 0);
  EXPECT_LE(clock.hundredths, 99);
}

}  // namespace
}  // namespace tally
