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
  EXPECT_EQ(result.errors, "tallycnf: TALLYCNF.CFG: No such file or directory\n");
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

// A board whose settings file does not fit in memory: the run ends with the
// standard report instead of dying. Skipped under AddressSanitizer, which
// cannot start with its address space capped.
TEST(Driver, ExhaustedStorageIsOutOfStringSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space cannot be capped under AddressSanitizer";
#else
  ScratchDir board;
  MakeFileOfLength(board / "TALLYCNF.CFG", 256LL << 20);
  const ProgramResult result = RunTallycnf({}, board.path(), "", 20, 128LL << 20);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "\r\nOut of string space in module TALLYCNF at address 1100:0010\r\n");
  EXPECT_EQ(result.errors, "");
#endif
}

}  // namespace
}  // namespace tally::testing
