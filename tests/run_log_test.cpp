/*
 * Checks the line that a run adds to its log, first as text and then as bytes on disk. The text
 * tests pass fixed clock readings to RunLogLine, so rounding and calendar carries can be compared
 * exactly. The file tests call AppendRunLog inside a scratch directory made current for the call,
 * then read the log back. There the time is not fixed, so the new line is judged by IsRunLogLine
 * and its total, while the bytes before it must match exactly.
 */
#include "listing/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "failure/error_locations.h"
#include "support/fresh_board.h"
#include "support/listing_expectations.h"
#include "support/raised_error.h"
#include "support/scratch_dir.h"

using tally::testing::FreshBoard;

namespace tally::testing {
namespace {

TEST(RunLogLine, GivesDateTimeAndTotalWithRoundedSeconds) {
  struct Case {
    // Year, month, day, hour, minute, second and hundredths, in that order.
    ClockReading clock;
    std::string total;
    std::string line;
  };
  // Hundredths round half up: 49 leaves 07:05:03 alone, 62 turns 19:05:03 into 19:05:04, and 50 at
  // 19:59:59 carries through seconds and minutes to 20:00:00.
  const std::vector<Case> cases = {
      {{2001, 1, 9, 7, 5, 3, 0},
       "1520",
       " TALLYCONF Ran on :01-09-2001 at 07:05:03 Found : 1520\r\n"},
      {{2001, 1, 9, 7, 5, 3, 49}, "0", " TALLYCONF Ran on :01-09-2001 at 07:05:03 Found : 0\r\n"},
      {{1999, 12, 25, 19, 5, 3, 62},
       "3276700",
       " TALLYCONF Ran on :12-25-1999 at 19:05:04 Found : 3276700\r\n"},
      {{2024, 10, 31, 19, 59, 59, 50},
       "7",
       " TALLYCONF Ran on :10-31-2024 at 20:00:00 Found : 7\r\n"},
      {{2024, 10, 31, 9, 9, 59, 99},
       "7",
       " TALLYCONF Ran on :10-31-2024 at 09:10:00 Found : 7\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunLogLine(c.clock, c.total), c.line);
}

// Past 23:59:59 the rounded reading is midnight of the next day; only the
// last second of year 9999 stays where it is, to keep four year digits.
TEST(RunLogLine, CarryPastMidnightMovesToTheNextDay) {
  struct Case {
    ClockReading clock;
    std::string dateAndTime;
  };
  // The February rows pin the century rule: the day after 02-28 is 02-29 in 2000 but 03-01 in
  // 1900.
  const std::vector<Case> cases = {
      {{2001, 1, 9, 23, 59, 59, 50}, "01-10-2001 at 00:00:00"},
      {{2001, 1, 31, 23, 59, 59, 50}, "02-01-2001 at 00:00:00"},
      {{2001, 12, 31, 23, 59, 59, 99}, "01-01-2002 at 00:00:00"},
      {{2000, 2, 28, 23, 59, 59, 50}, "02-29-2000 at 00:00:00"},
      {{1900, 2, 28, 23, 59, 59, 50}, "03-01-1900 at 00:00:00"},
      {{2024, 2, 29, 23, 59, 59, 50}, "03-01-2024 at 00:00:00"},
      {{2023, 4, 30, 23, 59, 59, 50}, "05-01-2023 at 00:00:00"},
      {{2001, 1, 9, 23, 59, 59, 49}, "01-09-2001 at 23:59:59"},
      {{9999, 12, 31, 23, 59, 59, 50}, "12-31-9999 at 23:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunLogLine(c.clock, "1"), " TALLYCONF Ran on :" + c.dateAndTime + " Found : 1\r\n");
  }
}

TEST(AppendRunLog, AddsOneLineAfterThoseThere) {
  struct Case {
    std::string what;
    std::string before;
    std::string kept;  // the bytes before the new line
  };
  const std::string oldLines = " old line one\r\n old line two\r\n";
  // These 202 bytes put the Ctrl-Z of "a\x1A" 203 bytes from the end, outside the last 128, so it
  // counts as content and is kept.
  const std::string far = std::string(200, 'x') + "\r\n";
  const std::vector<Case> cases = {
      {"missing log", "", ""},
      {"two lines", oldLines, oldLines},
      {"Ctrl-Z as last byte", oldLines + "\x1A", oldLines},
      {"first Ctrl-Z of the last 128 bytes", oldLines + "\x1A" + "junk\x1Amore", oldLines},
      {"Ctrl-Z further back than 128 bytes", "a\x1A" + far, "a\x1A" + far},
      // What a crash in the middle of an append leaves: the new length, the
      // line's bytes never written.
      {"NUL bytes at the end", oldLines + std::string(58, '\0'), oldLines},
      {"NUL bytes after a Ctrl-Z", oldLines + "\x1A" + std::string(3, '\0'), oldLines},
      {"nothing but NUL bytes", std::string(58, '\0'), ""},
      {"a NUL byte before the last line stays", oldLines + '\0' + " last\r\n",
       oldLines + '\0' + " last\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir board;
    // An empty before creates no file at all, so that case tests a missing log, not an empty one.
    if (!c.before.empty()) WriteBytesToFile(board / "TALLYCNF.LOG", c.before);
    WorkingDirectory here(board.path());

    AppendRunLog(FreshBoard(), "1520");

    const std::string log = ReadBytesOfFile(board / "TALLYCNF.LOG");
    // Must stop the test here, since substr throws when its start lies past the end of a shorter
    // log.
    ASSERT_GE(log.size(), c.kept.size()) << c.what;
    EXPECT_EQ(log.substr(0, c.kept.size()), c.kept) << c.what;
    EXPECT_TRUE(IsRunLogLine(log.substr(c.kept.size()), "1520")) << c.what << ": " << log;
    // The log must be the directory's sole entry, so an append that leaves a helper file behind
    // fails.
    EXPECT_EQ(ListDirectory(board.path()), "TALLYCNF.LOG") << c.what;
  }
}

TEST(AppendRunLog, ReadOnlyLogIsAccessErrorAndStaysAsItWas) {
  ScratchDir board;
  WriteBytesToFile(board / "TALLYCNF.LOG", " old\r\n");
  chmod((board / "TALLYCNF.LOG").c_str(), 0444);
  WorkingDirectory here(board.path());
  // The expected location is the open, not the write: the refusal comes before any byte is
  // appended.
  ExpectRaised([] { AppendRunLog(FreshBoard(), "0"); }, ErrorMessage::PathFileAccessError,
               at::kLogOpen);
  EXPECT_EQ(ReadBytesOfFile(board / "TALLYCNF.LOG"), " old\r\n");
}

}  // namespace
}  // namespace tally::testing
