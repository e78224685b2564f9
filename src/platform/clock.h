// The local date and time of day, as the DOS clock gave them.
#pragma once

namespace tally {

struct ClockReading {
  int year;        // four digits
  int month;       // 1-12
  int day;         // 1-31
  int hour;        // 0-23
  int minute;      // 0-59
  int second;      // 0-59
  int hundredths;  // 0-99
};

ClockReading ReadLocalClock();

}  // namespace tally
