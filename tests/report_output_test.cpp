#include "app/report_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

TEST(ReportLine, NamesTheMessageAndTheLocationInUpperCaseHex) {
  struct Case {
    ErrorMessage message;
    Location location;
    std::string line;
  };
  const std::vector<Case> cases = {
      {ErrorMessage::FileNotFound,
       {0x2100, 0x0010},
       "File not found in module TALLYCNF at address 2100:0010"},
      {ErrorMessage::DiskFull,
       {0xABCD, 0x00EF},
       "Disk full in module TALLYCNF at address ABCD:00EF"},
      {ErrorMessage::Overflow,
       {0x0000, 0xFFFF},
       "Overflow in module TALLYCNF at address 0000:FFFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportLine(ErrorReport{c.message, c.location}), c.line);
}

}  // namespace
}  // namespace tally
