#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

TEST(Driver, MissingSettingsFileEndsWithTheReportAndStatusOne) {
  ScratchDir board;
  const ProgramResult result = RunTallycnf({}, board.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "\r\nFile not found in module TALLYCNF at address 2100:0010\r\n");
  EXPECT_EQ(ListDirectory(board.path()), "");
}

}  // namespace
}  // namespace tally::testing
