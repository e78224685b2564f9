#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/error_locations.h"
#include "console/text_console.h"

namespace tally {
namespace {

ErrorReport ReportOf(TextConsole& console) {
  try {
    ReadLine(console, "", false);
  } catch (const ErrorReport& report) {
    return report;
  }
  ADD_FAILURE() << "ReadLine returned a line";
  return ErrorReport{ErrorMessage::Overflow, {0, 0}};
}

TEST(ReadLineFromInput, TakesLinesEndedByLfOrCrLfAndALastLineWithout) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"C:\\MSGS\r\nC:\\DISP\n10", {"C:\\MSGS", "C:\\DISP", "10"}},
      {"\n\r\n", {"", ""}},
      {"  blanks stay  \n", {"  blanks stay  "}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TextConsole console = OpenScriptedConsole(c.input);
    for (const std::string& line : c.lines) EXPECT_EQ(ReadLine(console, " :", false), line);
    const ErrorReport report = ReportOf(console);
    EXPECT_EQ(report.message, ErrorMessage::InputPastEndOfFile);
    EXPECT_EQ(report.location.segment, at::kReadLine.segment);
    EXPECT_EQ(report.location.offset, at::kReadLine.offset);
  }
}

TEST(ReadLineFromInput, KeepsNoMoreThanALineCanHold) {
  TextConsole console = OpenScriptedConsole(std::string(300, 'x') + "\nnext\n");
  EXPECT_EQ(ReadLine(console, "", false), std::string(255, 'x'));
  EXPECT_EQ(ReadLine(console, "", false), "next");
}

}  // namespace
}  // namespace tally
