#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

TEST(Driver, MissingSettingsFileEndsWithTheReportAndStatusOne) {
  ScratchDir board;
  const ProgramResult result = RunTallycnf({}, board.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "\r\nFile not found in module TALLYCNF at address 2100:0010\r\n");
  // The report's own bytes are as they always were; which file, and why,
  // goes to standard error.
  EXPECT_EQ(result.errors, "tallycnf: TALLYCNF.CFG: " + NoSuchFileReason() + "\n");
  EXPECT_EQ(ListDirectory(board.path()), "");
}

// Failures that no file operation met name no file: standard error stays
// empty.
TEST(Driver, FailureThatNamesNoFileLeavesStandardErrorEmpty) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string settings;  // TALLYCNF.CFG, when not empty
    std::string input;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"a level out of range",
       {},
       "MSGS\\\r\nDISP\\\r\n4E4\r\n",
       "",
       "\r\nOverflow in module TALLYCNF at address 2100:0030\r\n"},
      {"a settings item longer than a text",
       {},
       "MSGS\\\r\n" + std::string(1 << 20, 'D') + "\r\n10\r\n",
       "",
       "\r\nOut of string space in module TALLYCNF at address 2100:0024\r\n"},
      {"a scripted dialogue without its answer",
       {"INSTALL"},
       "",
       "MSGS\r\nDISP\r\n10\r\n\r\n",
       "Input past end of file in module TALLYCNF at address "},
  };
  for (const Case& c : cases) {
    ScratchDir board;
    if (!c.settings.empty()) WriteBytesToFile(board / "TALLYCNF.CFG", c.settings);
    const ProgramResult result = RunTallycnf(c.arguments, board.path(), c.input);
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    EXPECT_NE(result.output.find(c.report), std::string::npos) << c.what << ": " << result.output;
    EXPECT_EQ(result.errors, "") << c.what;
  }
}

}  // namespace
}  // namespace tally::testing
