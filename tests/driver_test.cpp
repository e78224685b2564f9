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

// A board whose settings file does not fit in memory: the run ends with the
// standard report instead of dying. Skipped under AddressSanitizer, which
// cannot start with its address space capped.
TEST(Driver, ExhaustedStorageIsOutOfStringSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space cannot be capped under AddressSanitizer";
#else
  if (!MemoryLimitIsKept()) GTEST_SKIP() << "this system does not keep a process's memory limit";
  ScratchDir board;
  MakeFileOfLength(board / "TALLYCNF.CFG", 256LL << 20);
  const ProgramResult result = RunTallycnf({}, board.path(), "", 20, 128LL << 20);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "\r\nOut of string space in module TALLYCNF at address 1100:0010\r\n");
#endif
}

}  // namespace
}  // namespace tally::testing
