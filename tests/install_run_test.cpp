// The install run as a process, its lines typed on a redirected standard
// input, as an operator sets the program up from a script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

TEST(InstallRun, ScriptedLinesAreSavedWhateverTheirLineEnds) {
  const std::string saved = "C:\\MSGS\\\r\nC:\\DISP\\\r\n10\r\n 50 \r\n";
  const std::vector<std::string> scripts = {
      "  C:\\MSGS \r\nC:\\DISP\r\n10\r\n 50 \r\n\r\ny\r\n",
      "  C:\\MSGS \nC:\\DISP\n10\n 50 \n\ny\n",
      "  C:\\MSGS \nC:\\DISP\r\n10\n 50 \r\n\ny",  // the answer without a line end
  };
  for (const std::string& script : scripts) {
    ScratchDir dir;
    // A mapped drive changes nothing of what is saved: paths as typed.
    const ScopedVariable drive("TALLYCNF_DRIVE_C", dir.path());
    const ProgramResult result = RunTallycnf({"INSTALL"}, dir.path(), script);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), saved);
    EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
  }
}

TEST(InstallRun, AnsweringNoLeavesTheOldSettingsFileAsItWas) {
  ScratchDir dir;
  const std::string old = "D:\\OLD\\\r\nD:\\LST\\\r\n20\r\n";
  WriteBytesToFile(dir / "TALLYCNF.CFG", old);
  const ProgramResult result =
      RunTallycnf({"install"}, dir.path(), "C:\\MSGS\r\nC:\\DISP\r\n10\r\n\r\nn\r\n");
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), old);
  EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
}

TEST(InstallRun, InputEndingBeforeTheAnswerIsReportedAndWritesNothing) {
  ScratchDir dir;
  const ProgramResult result =
      RunTallycnf({"INSTALL"}, dir.path(), "C:\\MSGS\r\nC:\\DISP\r\n10\r\n\r\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("\r\nInput past end of file in module TALLYCNF at address "),
            std::string::npos)
      << result.output;
  EXPECT_EQ(ListDirectory(dir.path()), "");
}

// Redirected lines are taken as typed ones, whatever the test's locale
// (any but one of code page 437): UTF-8 characters become their code page
// 437 bytes, a line of DOS bytes stays as it is, and a character code page
// 437 lacks is left out and named, with its line, on standard error.
TEST(InstallRun, RedirectedUtf8IsTakenAsTypedCharacters) {
  ScratchDir dir;
  const std::string script =
      "Caf\xC3\xA9\r\n"
      "D\xE2\x82\xAC"
      "X\xF0\x9F\x98\x80\r\n"
      "10 \x82\r\n"
      "\r\n"
      "y\r\n";
  const ProgramResult result = RunTallycnf({"INSTALL"}, dir.path(), script);
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), "Caf\x82\\\r\nDX\\\r\n10 \x82\r\n");
  EXPECT_EQ(result.errors,
            "tallycnf: input line 2: no code page 437 character for U+20AC U+1F600; left out\n");
}

}  // namespace
}  // namespace tally::testing
