#include "listing/run_log.h"

#include "failure/error_locations.h"
#include "platform/append_file.h"

namespace tally {
namespace {

Text Digits(int value, std::size_t width) {
  Text text = std::to_string(value);
  return text.size() < width ? Text(width - text.size(), '0') + text : text;
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The clock reading with its seconds rounded to the nearest whole second.
// When the rounding carries past 23:59:59 the reading becomes 00:00:00 of
// the next day, the moment the rounded time names; only on the last day of
// year 9999, where the next date would need a fifth digit, it stays at
// 23:59:59. So the texts always keep their 10- and 8-character forms.
ClockReading RoundedToSeconds(ClockReading clock) {
  if (clock.hundredths < 50) return clock;
  ClockReading next = clock;
  if (++next.second < 60) return next;
  next.second = 0;
  if (++next.minute < 60) return next;
  next.minute = 0;
  if (++next.hour < 24) return next;
  next.hour = 0;
  if (++next.day <= DaysInMonth(next.year, next.month)) return next;
  next.day = 1;
  if (++next.month <= 12) return next;
  next.month = 1;
  if (++next.year <= 9999) return next;
  clock.second = 59;
  return clock;
}

}  // namespace

Text RunLogLine(const ClockReading& clock, const TotalText& total) {
  const ClockReading t = RoundedToSeconds(clock);
  const Text date = Digits(t.month, 2) + "-" + Digits(t.day, 2) + "-" + Digits(t.year, 4);
  const Text time = Digits(t.hour, 2) + ":" + Digits(t.minute, 2) + ":" + Digits(t.second, 2);
  return " TALLYCONF Ran on :" + date + " at " + time + " Found : " + total + "\r\n";
}

// The log is opened before the clock is read; a Ctrl-Z near its end is
// overwritten by the new line (the file layer starts writing there).
void AppendRunLog(Board& board, const TotalText& total) {
  AppendFile log = OpenForAppending(board, "TALLYCNF.LOG", at::kLogOpen);
  AppendBytes(log, RunLogLine(ReadLocalClock(), total), at::kLogWrite);
  CloseAppend(log, at::kLogClose);
}

}  // namespace tally
