// The install run under a pseudo-terminal, the dialogue typed key by key
// as an operator types it, the screen read through the terminal emulator.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_screen.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

constexpr const char* kBullet = " \u25A0 ";  // the square bullet as the terminal shows it
constexpr const char* kBackspace = "\x7F";
constexpr const char* kEscape = "\x1B";

// The columns a UTF-8 text takes on the screen, one per character.
int ColumnsOf(const std::string& text) {
  int columns = 0;
  for (const char byte : text) columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return columns;
}

// Types a line once the row shows the text that asks for it. The keys up to
// the first character that shows go first, the rest once it is echoed, so
// that they reach the program while it reads the line key by key. A line
// without such a character starts with an x taken back by Backspace.
void TypeAt(PtyProgram& program, int row, const std::string& shown, const std::string& keys) {
  ASSERT_TRUE(program.WaitForText(row, 1, shown)) << program.screen().Dump();
  std::string line = keys;
  std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos || line[first] < '!' || line[first] > '~') {
    line = "x" + std::string(kBackspace) + line;
    first = 0;
  }
  program.SendKeys(line.substr(0, first + 1));
  const int column = 1 + ColumnsOf(shown) + static_cast<int>(first);
  ASSERT_TRUE(program.WaitForText(row, column, line.substr(first, 1))) << program.screen().Dump();
  program.SendKeys(line.substr(first + 1));
}

std::string Question() {
  return std::string(kBullet) + "Do you wish to save current setting (N/y) ";
}

TEST(InstallTerminal, ADialogueTypedWithCorrectionsIsSavedAsShown) {
  ScratchDir dir;
  PtyProgram program({"INSTALL"}, dir.path());
  TypeAt(program, 4, " :", std::string("C:\\MXX") + kBackspace + kBackspace + "SGS\r");
  // Esc empties the line; the pause lets it stand alone, not begin a sequence.
  TypeAt(program, 6, " :", std::string("wrong path") + kEscape);
  EXPECT_TRUE(program.StillRunningAfter(300));
  program.SendKeys("C:\\DISP\r");
  TypeAt(program, 8, std::string(kBullet) + "Sec # 1: ", "1O" + std::string(kBackspace) + "0\r");
  TypeAt(program, 9, std::string(kBullet) + "Sec # 2: ", " 50 \r");
  TypeAt(program, 10, std::string(kBullet) + "Sec # 3: ", "\r");
  TypeAt(program, 17, Question(), "y\r");
  EXPECT_EQ(program.WaitForExit(), 0) << program.screen().Dump();

  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), "C:\\MSGS\\\r\nC:\\DISP\\\r\n10\r\n 50 \r\n");
  const VirtualTerminal& screen = program.screen();
  EXPECT_EQ(screen.Text(4, 1, 12), " :C:\\MSGS   ");
  EXPECT_EQ(screen.Text(6, 1, 12), " :C:\\DISP   ");
  EXPECT_EQ(screen.Text(13, 1, 20), std::string(kBullet) + "Line 1...C:\\MSGS\\");
  EXPECT_EQ(screen.Text(16, 1, 16), std::string(kBullet) + "Line 4... 50 ");
  EXPECT_EQ(screen.Text(17, 1, 78), Question() + "y" + kBullet + "Saving current changes ....  ");
  // Prompt texts in light blue, the typed answer in bright white.
  EXPECT_EQ(screen.Foreground(17, 4), 12);
  EXPECT_EQ(screen.Foreground(17, 46), 15);
  EXPECT_EQ(screen.CursorRow(), 18);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(InstallTerminal, AnsweringNoLeavesTheOldFileAndNothingElseIsWritten) {
  ScratchDir dir;
  const std::string old = "D:\\OLD\\\r\nD:\\LST\\\r\n20\r\n";
  WriteBytesToFile(dir / "TALLYCNF.CFG", old);
  PtyProgram program({"install"}, dir.path());
  TypeAt(program, 4, " :", "C:\\MSGS\r");
  TypeAt(program, 6, " :", "C:\\DISP\r");
  TypeAt(program, 8, std::string(kBullet) + "Sec # 1: ", "10\r");
  TypeAt(program, 9, std::string(kBullet) + "Sec # 2: ", "\r");
  TypeAt(program, 15, Question(), "n\r");
  EXPECT_EQ(program.WaitForExit(), 0) << program.screen().Dump();
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), old);
  EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
}

TEST(InstallTerminal, CtrlCInALevelEndsTheRunWithNothingWritten) {
  ScratchDir dir;
  const std::string old = "D:\\OLD\\\r\nD:\\LST\\\r\n20\r\n";
  WriteBytesToFile(dir / "TALLYCNF.CFG", old);
  PtyProgram program({"INSTALL"}, dir.path());
  TypeAt(program, 4, " :", "C:\\MSGS\r");
  TypeAt(program, 6, " :", "C:\\DISP\r");
  TypeAt(program, 8, std::string(kBullet) + "Sec # 1: ", "10");
  program.SendKeys("\x03");
  ASSERT_TRUE(program.WaitForText(9, 1, "Hit any key to return to system"))
      << program.screen().Dump();
  EXPECT_EQ(program.screen().Text(8, 1, 21), std::string(kBullet) + "Sec # 1: 10*Break*");
  // A key once the key prompt's pause is over ends the wait.
  EXPECT_TRUE(program.StillRunningAfter(800));
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), old);
  EXPECT_EQ(ListDirectory(dir.path()), "TALLYCNF.CFG");
}

// The answer leaves the cursor behind it on the question's line. Giving
// the terminal back, the run ends that line, so that the shell's prompt
// starts a line of its own; with standard output redirected the screen is
// shown on the controlling terminal, and standard output gets nothing.
TEST(InstallTerminal, TheShellsPromptStartsALineOfItsOwn) {
  for (const bool redirected : {false, true}) {
    SCOPED_TRACE(redirected ? "standard output redirected" : "standard output on the terminal");
    ScratchDir dir;
    PtyOptions options;
    options.redirectOutput = redirected;
    PtyProgram program({"INSTALL"}, dir.path(), options);
    TypeAt(program, 4, " :", "C:\\MSGS\r");
    TypeAt(program, 6, " :", "C:\\DISP\r");
    TypeAt(program, 8, std::string(kBullet) + "Sec # 1: ", "\r");
    TypeAt(program, 13, Question(), "n\r");
    EXPECT_EQ(program.WaitForExit(), 0) << program.screen().Dump();
    const VirtualTerminal& screen = program.screen();
    const int answerColumn = ColumnsOf(Question()) + 1;
    EXPECT_EQ(screen.Text(13, answerColumn, answerColumn + 1), "n ");
    EXPECT_EQ(screen.CursorRow(), 14);
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(program.standardOutput(), "");
    EXPECT_EQ(ListDirectory(dir.path()), "");
  }
}

// The terminal shrinks below 80 x 25 while a line is typed: nothing is sent
// to it, while the typing goes on; once it is large enough again, the whole
// screen is drawn again, what the smaller terminal cut off included.
TEST(InstallTerminal, WhileTheTerminalIsTooSmallNothingIsDrawn) {
  ScratchDir dir;
  PtyProgram program({"INSTALL"}, dir.path());
  TypeAt(program, 4, " :", "C:");
  ASSERT_TRUE(program.WaitForText(4, 1, " :C:"));
  program.Resize(20, 60);
  EXPECT_TRUE(program.StillRunningAfter(200));
  const std::size_t sentBefore = program.terminalBytes().size();
  program.SendKeys("\\MSGS");
  EXPECT_TRUE(program.StillRunningAfter(300));
  EXPECT_EQ(program.terminalBytes().size(), sentBefore);

  program.ShowOtherOutput("\x1b[2J");  // as a terminal that reflows its lines may show them
  program.Resize(25, 80);
  ASSERT_TRUE(program.WaitForText(4, 1, " :C:\\MSGS ")) << program.screen().Dump();
  const VirtualTerminal& screen = program.screen();
  EXPECT_EQ(screen.Text(1, 1, 30), "─■░▒▓█ TALLYCNF Install █▓▒░■─");
  EXPECT_EQ(screen.Text(3, 1, 31), std::string(kBullet) + "Enter path to message area :");
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 10);
  program.SendKeys("\r");
  TypeAt(program, 6, " :", "C:\\DISP\r");
  TypeAt(program, 8, std::string(kBullet) + "Sec # 1: ", "\r");
  TypeAt(program, 13, Question(), "y\r");
  EXPECT_EQ(program.WaitForExit(), 0) << screen.Dump();
  EXPECT_EQ(ReadBytesOfFile(dir / "TALLYCNF.CFG"), "C:\\MSGS\\\r\nC:\\DISP\\\r\n");
}

// Ctrl-C while the terminal is too small: the screen is given up, the
// cursor left within the terminal's edges, and the break and the key
// prompt follow on it as plain lines.
TEST(InstallTerminal, ABreakWhileTheTerminalIsTooSmallIsShownAsPlainLines) {
  ScratchDir dir;
  PtyProgram program({"INSTALL"}, dir.path());
  TypeAt(program, 4, " :", "C:");
  ASSERT_TRUE(program.WaitForText(4, 1, " :C:"));
  program.Resize(20, 60);
  EXPECT_TRUE(program.StillRunningAfter(200));
  const std::size_t sentBefore = program.terminalBytes().size();
  program.SendKeys("\x03");
  ASSERT_TRUE(program.WaitForText(6, 1, "Hit any key to return to system"));
  const std::string restore = "\x1b[r\x1b[4;5H\x1b[0m\x1b[?7h\r\n";
  EXPECT_EQ(program.terminalBytes().substr(sentBefore, restore.size()), restore);
  const VirtualTerminal& screen = program.screen();
  EXPECT_EQ(screen.Text(4, 1, 5), " :C: ");
  EXPECT_EQ(screen.Text(5, 1, 8), "*Break* ");
  EXPECT_TRUE(program.StillRunningAfter(500));  // past the pause that discards keys
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(screen.CursorRow(), 7);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(program.terminalBytes().find('\x1b', sentBefore + restore.size()), std::string::npos);
  EXPECT_EQ(ListDirectory(dir.path()), "");
}

}  // namespace
}  // namespace tally::testing
