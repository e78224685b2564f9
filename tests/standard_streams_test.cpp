// A standard output whose reader has gone (`tallycnf --help | true`, a
// script's pipe that closed early): the run does not die of SIGPIPE, and
// what it has to say reaches standard error.
#include <gtest/gtest.h>

#include <string>

#include "support/board_builder.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

TEST(ClosedStandardOutput, InformationFailsWithTheReason) {
  ScratchDir dir;
  for (const char* asked : {"--help", "--version"}) {
    const ProgramResult result = RunTallycnfIntoClosedPipe({asked}, dir.path());
    EXPECT_EQ(result.signal, 0) << asked;
    EXPECT_EQ(result.exitStatus, 1) << asked;
    EXPECT_EQ(result.errors, "tallycnf: standard output: Broken pipe\n") << asked;
  }
}

// The report that standard output refuses comes on standard error, and the
// line that names the failed file still follows it.
TEST(ClosedStandardOutput, ErrorReportAndFailedFileGoToStandardError) {
  ScratchDir board;
  WriteSettings(board.path(), "MSGS\\", "DISP\\", {"10"});
  WriteConferenceFile(board.path(), {});
  const ProgramResult result = RunTallycnfIntoClosedPipe({"-D"}, board.path());
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 1);
  const std::string report = "tallycnf: Path not found in module TALLYCNF at address ";
  const std::string fileLine = "\ntallycnf: DISP/mglst10.bbs: " + NoSuchFileReason() + "\n";
  EXPECT_EQ(result.errors.rfind(report, 0), 0u) << result.errors;
  ASSERT_GE(result.errors.size(), fileLine.size());
  EXPECT_EQ(result.errors.substr(result.errors.size() - fileLine.size()), fileLine)
      << result.errors;
  EXPECT_EQ(result.errors.find('\n'), report.size() + 9);  // one line: SSSS:OOOO, then the file's
  EXPECT_EQ(ListDirectory(board.path()), "TALLYCNF.CFG sfmconf.dat");
}

}  // namespace
}  // namespace tally::testing
