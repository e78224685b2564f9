// `tallycnf --help` and `tallycnf --version` in a board's directory, where
// every other command line rewrites the listings: text on standard output,
// status 0, and no file or screen touched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

const std::string kVersionLine = std::string("tallycnf ") + TALLY_PROJECT_VERSION + "\n";
constexpr const char* kEarlierListing = "earlier listing\r\n";

class InformationTail : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSettings(board.path(), "MSGS\\", "DISP\\", {"10"});
    WriteConferenceFile(board.path(), {ConferenceRecord({.accessLevel = 10, .description = "A"})});
    MakeDirectory(board / "MSGS");
    MakeDirectory(board / "DISP");
    MakeIndexFile(board / "MSGS", 1, 16);
    WriteBytesToFile(board / "DISP/mglst10.bbs", kEarlierListing);
  }

  void ExpectBoardUntouched() const {
    EXPECT_EQ(ListDirectory(board.path()), "DISP MSGS TALLYCNF.CFG sfmconf.dat");
    EXPECT_EQ(ListDirectory(board / "DISP"), "mglst10.bbs");
    EXPECT_EQ(ReadBytesOfFile(board / "DISP/mglst10.bbs"), kEarlierListing);
  }

  ScratchDir board;
};

TEST_F(InformationTail, PrintsUsageOrVersionAndTouchesNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string outputStart;
  };
  const std::vector<Case> cases = {
      {{"--version"}, kVersionLine},
      {{"  --version"}, kVersionLine},
      {{"--help"}, "Usage: tallycnf [-D]\n       tallycnf INSTALL\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = RunTallycnf(c.arguments, board.path());
    EXPECT_EQ(result.exitStatus, 0) << c.arguments[0];
    EXPECT_EQ(result.output.substr(0, c.outputStart.size()), c.outputStart) << result.output;
    EXPECT_EQ(result.errors, "");
    ExpectBoardUntouched();
  }
  const std::string usage = RunTallycnf({"--help"}, board.path()).output;
  for (const char* named :
       {"-D", "INSTALL", "TALLYCNF.CFG", "sfmconf.dat", "sfmsgNN.idx", "mglstNNN.bbs",
        "mglstNNN.clr", "TALLYCNF.LOG", "TALLYCNF_DRIVE_", "man tallycnf"}) {
    EXPECT_NE(usage.find(named), std::string::npos) << named;
  }
  EXPECT_EQ(usage.back(), '\n');
}

// No board passes these, but every spelling other than the two exact ones
// keeps its old meaning: a listing run, which replaces the listing.
TEST_F(InformationTail, OtherSpellingsAreListingRuns) {
  const std::vector<std::vector<std::string>> tails = {
      {"--HELP"}, {"-h"}, {"/?"}, {"--help", "-D"}, {"--version "}};
  for (const std::vector<std::string>& tail : tails) {
    WriteBytesToFile(board / "DISP/mglst10.bbs", kEarlierListing);
    const ProgramResult result = RunTallycnf(tail, board.path());
    EXPECT_EQ(result.exitStatus, 0) << tail[0] << result.output;
    EXPECT_EQ(ListDirectory(board / "DISP"), "mglst10.bbs mglst10.clr") << tail[0];
    EXPECT_NE(ReadBytesOfFile(board / "DISP/mglst10.bbs"), kEarlierListing) << tail[0];
    EXPECT_FALSE(FileExists(board / "TALLYCNF.LOG")) << tail[0];
  }
}

// On a terminal only the text arrives (the terminal ends its lines with
// CR LF): no clear, no colours, no change of modes.
TEST_F(InformationTail, DrawsNothingOnTheTerminal) {
  {
    PtyProgram program({"--version"}, board.path());
    ASSERT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(program.terminalBytes(), "tallycnf " + std::string(TALLY_PROJECT_VERSION) + "\r\n");
  }
  PtyProgram program({"--help"}, board.path());
  ASSERT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.terminalBytes().rfind("Usage: tallycnf", 0), 0u) << program.terminalBytes();
  EXPECT_EQ(program.terminalBytes().find('\x1b'), std::string::npos) << program.terminalBytes();
  ExpectBoardUntouched();
}

// A standard output that refuses the text is a failure, told on standard
// error.
TEST_F(InformationTail, FullStandardOutputFails) {
  // RunTallycnf gives no way to choose the standard output; a shell does.
  const std::string command =
      "cd '" + board.path() + "' && '" + TALLYCNF_BINARY + "' --help >/dev/full 2>errors.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadBytesOfFile(board / "errors.txt"),
            "tallycnf: standard output: No space left on device\n");
}

}  // namespace
}  // namespace tally::testing
