// The program under a pseudo-terminal, its screen read through libvterm.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include "support/pty_screen.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

constexpr const char* kMissingSettings = "File not found in module TALLYCNF at address 2100:0010";

// The modes a shell expects to get back: echo, line editing, signals from
// keys, output processing.
void ExpectCookedModes(const termios& modes) {
  EXPECT_NE(modes.c_lflag & ECHO, 0u);
  EXPECT_NE(modes.c_lflag & ICANON, 0u);
  EXPECT_NE(modes.c_lflag & ISIG, 0u);
  EXPECT_NE(modes.c_oflag & OPOST, 0u);
}

TEST(TerminalSession, ReportBeforeTheScreenIsClearedWaitsForAKey) {
  ScratchDir board;
  PtyProgram program({}, board.path());
  // Nothing was drawn yet: the report follows what the terminal showed,
  // from its cursor on row 1.
  ASSERT_TRUE(program.WaitForText(4, 1, "Hit any key to return to system"))
      << program.screen().Dump();
  EXPECT_EQ(program.screen().Text(2, 1, 54), kMissingSettings);
  EXPECT_EQ(program.screen().Text(3, 1, 10), std::string(10, ' '));

  // A key typed while the prompt pauses is thrown away...
  program.SendKeys("a");
  EXPECT_TRUE(program.StillRunningAfter(800));
  // ...and the next one ends the wait.
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(program.screen().CursorRow(), 5);
  EXPECT_EQ(program.screen().CursorColumn(), 1);
  EXPECT_EQ(program.screen().Text(5, 1, 3), "   ");  // the key was not echoed
  ExpectCookedModes(program.Modes());
}

TEST(TerminalSession, ATerminatingSignalDuringTheWaitGivesTheTerminalBack) {
  ScratchDir board;
  PtyProgram program({}, board.path());
  ASSERT_TRUE(program.WaitForText(4, 1, "Hit any key to return to system"));
  ASSERT_TRUE(program.StillRunningAfter(500));  // now waiting in raw mode
  EXPECT_EQ(program.Modes().c_lflag & (ECHO | ICANON), 0u);
  program.SendSignal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), -1);
  EXPECT_EQ(program.TerminatingSignal(), SIGTERM);
  ExpectCookedModes(program.Modes());
}

TEST(TerminalSession, ReportOnARedirectedOutputHasNoKeyPromptAndDrawsNothing) {
  ScratchDir board;
  PtyOptions options;
  options.redirectOutput = true;
  PtyProgram program({}, board.path(), options);
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(program.standardOutput(), std::string("\r\n") + kMissingSettings + "\r\n");
  EXPECT_EQ(program.terminalBytes(), "");
}

}  // namespace
}  // namespace tally::testing
