// Runs a step that should end the run and gives the report it raised.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "failure/error_report.h"

namespace tally::testing {

template <typename Step>
std::optional<ErrorReport> RaisedError(Step&& step) {
  try {
    step();
  } catch (const ErrorReport& report) {
    return report;
  }
  return std::nullopt;
}

// The step raises this message at this location.
template <typename Step>
void ExpectRaised(Step&& step, ErrorMessage message, Location where) {
  const std::optional<ErrorReport> report = RaisedError(step);
  ASSERT_TRUE(report.has_value()) << "no error raised";
  EXPECT_EQ(MessageText(report->message), MessageText(message));
  EXPECT_EQ(report->location.segment, where.segment);
  EXPECT_EQ(report->location.offset, where.offset);
}

}  // namespace tally::testing
