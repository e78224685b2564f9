// Runs a step that should end the run and gives the report it raised.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "failure/error_report.h"

namespace tally {

// Locations print as the report shows them, SSSS:OOOO in hex.
inline void PrintTo(const Location& location, std::ostream* out) {
  const auto flags = out->flags();
  const auto fill = out->fill('0');
  *out << std::hex << std::uppercase;
  out->width(4);
  *out << location.segment << ':';
  out->width(4);
  *out << location.offset;
  out->flags(flags);
  out->fill(fill);
}

namespace testing {

template <typename Step>
std::optional<ErrorReport> RaisedError(Step&& step) {
  try {
    step();
  } catch (const ErrorReport& report) {
    return report;
  }
  return std::nullopt;
}

// The step raises this message at this location; what names the case in a
// table of them.
template <typename Step>
void ExpectRaised(Step&& step, ErrorMessage message, Location where, const std::string& what = "") {
  const std::optional<ErrorReport> report = RaisedError(step);
  ASSERT_TRUE(report.has_value()) << what << ": no error raised";
  EXPECT_EQ(MessageText(report->message), MessageText(message)) << what;
  EXPECT_EQ(report->location, where) << what;
}

}  // namespace testing
}  // namespace tally
