// The program under a pseudo-terminal, its screen read through libvterm.
#include "console/terminal_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <string>

#include "console/screen_model.h"
#include "support/board_builder.h"
#include "support/listing_expectations.h"
#include "support/pty_screen.h"
#include "support/scratch_dir.h"
#include "support/virtual_terminal.h"

namespace tally::testing {
namespace {

constexpr const char* kMissingSettings = "File not found in module TALLYCNF at address 2100:0010";
constexpr const char* kMissingSettingsFile = "tallycnf: TALLYCNF.CFG: No such file or directory";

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
  // ...and the next one ends the wait. The key is not echoed: the line on
  // standard error that names the file starts the next row.
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(program.screen().Text(5, 1, 49), kMissingSettingsFile);
  EXPECT_EQ(program.screen().CursorRow(), 6);
  EXPECT_EQ(program.screen().CursorColumn(), 1);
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
  // Only standard error's line reaches the terminal.
  EXPECT_EQ(program.terminalBytes(), std::string(kMissingSettingsFile) + "\r\n");
}

// The screen leaves the terminal with autowrap off, a scrolling window and
// colours of its own; once the give-back bytes have come, the shell writes
// on a plain terminal from column 1 of the line below the screen's cursor.
TEST(TerminalSession, GiveBackLeavesThePlainTerminalBelowTheScreen) {
  struct Case {
    int row, column;  // the screen's cursor
    int shellRow;     // where the shell's next line starts
  };
  const Case cases[] = {
      {5, 10, 6},
      {5, 1, 5},     // a line already begun stays the shell's
      {24, 80, 25},  // below the window too: the whole screen scrolls again
      {25, 3, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    VirtualTerminal vt;
    vt.Feed(TakeOverBytes());
    vt.Feed("\x1b[1;24r\x1b[0;93;41m");  // the screen's window and colours
    vt.Feed(GiveBackBytes(ScreenKind::Bytes, c.row, c.column).view());
    EXPECT_EQ(vt.CursorRow(), c.shellRow);
    EXPECT_EQ(vt.CursorColumn(), 1);
    vt.Feed(std::string(kScreenColumns + 1, 'x'));
    const int wrappedRow = c.shellRow < kScreenRows ? c.shellRow + 1 : kScreenRows;
    EXPECT_EQ(vt.Text(wrappedRow, 1, 2), "x ");  // autowrap is on again
    EXPECT_EQ(vt.Foreground(wrappedRow, 1), -1);
    EXPECT_EQ(vt.Background(wrappedRow, 1), -1);
  }
}

}  // namespace
}  // namespace tally::testing

namespace tally::testing {
namespace {

// The ANSI colour index that shows PC colour n (blue and red swap places).
int Ansi(int pc) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc & 8) + kAnsi[pc & 7];
}

// Columns first to last of the row show text (UTF-8) in PC colours fg on bg.
void ExpectCells(const VirtualTerminal& screen, int row, int first, const std::string& text, int fg,
                 int bg) {
  const std::string shown = screen.Text(row, first, 80).substr(0, text.size());
  EXPECT_EQ(shown, text) << "row " << row << "\n" << screen.Dump();
  int column = first;
  for (std::size_t i = 0; i < text.size(); ++column) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(screen.Background(row, column), Ansi(bg)) << "row " << row << " column " << column;
    if (lead != ' ') {
      EXPECT_EQ(screen.Foreground(row, column), Ansi(fg)) << "row " << row << " column " << column;
    }
  }
}

void ExpectInstallBanner(const VirtualTerminal& screen) {
  ExpectCells(screen, 1, 1, "─■", 15, 0);
  ExpectCells(screen, 1, 3, "░▒▓█", 4, 0);
  ExpectCells(screen, 1, 7, " TALLYCNF Install ", 15, 1);
  ExpectCells(screen, 1, 25, "█▓▒░", 4, 0);
  ExpectCells(screen, 1, 29, "■─", 15, 0);
  EXPECT_EQ(screen.Text(1, 31, 80), std::string(50, ' '));
  EXPECT_EQ(screen.Text(2), std::string(80, ' '));
}

TEST(InstallRunOnATerminal, ShowsTheBannerAndEditsTypedLines) {
  ScratchDir board;
  PtyProgram program({"INSTALL"}, board.path());
  ASSERT_TRUE(program.WaitForText(4, 1, " :")) << program.screen().Dump();
  ExpectInstallBanner(program.screen());
  ExpectCells(program.screen(), 3, 1, " ■ ", 15, 0);
  ExpectCells(program.screen(), 3, 4, "Enter path to message area :", 9, 0);
  EXPECT_EQ(program.screen().CursorRow(), 4);
  EXPECT_EQ(program.screen().CursorColumn(), 3);

  // Backspace takes back the last character, on the screen too; é is in
  // code page 437, the euro sign is not and gets a beep.
  program.SendKeys("C:\\MSGX\x7FS\u00E9\u20AC");
  ASSERT_TRUE(program.WaitForText(4, 1, " :C:\\MSGS\u00E9 "));
  ExpectCells(program.screen(), 4, 3, "C:\\MSGS\u00E9", 15, 0);
  EXPECT_TRUE(program.StillRunningAfter(100));
  EXPECT_EQ(program.screen().Bells(), 1);
  program.SendKeys("\r");
  // Esc empties the line; a lone Esc is not taken for the start of a key.
  ASSERT_TRUE(program.WaitForText(6, 1, " :"));
  program.SendKeys("junk");
  ASSERT_TRUE(program.WaitForText(6, 1, " :junk"));
  program.SendKeys("\x1b");
  ASSERT_TRUE(program.WaitForText(6, 1, " :    "));
  program.SendKeys("D:\\LISTS\x1b[D\x1b[D\x1b[3~\r");  // Left, Left, Delete: the T goes
  ASSERT_TRUE(program.WaitForText(7, 4, "Enter Security level"));
  EXPECT_EQ(program.screen().Text(6, 1, 10), " :D:\\LISS ");
  program.SendKeys("10\r\ry\r");
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(ReadBytesOfFile(board / "TALLYCNF.CFG"), "C:\\MSGS\x82\\\r\nD:\\LISS\\\r\n10\r\n");

  // Given back to the shell: modes, attributes, autowrap, the cursor
  // below the dialogue.
  ExpectCookedModes(program.Modes());
  const std::string& bytes = program.terminalBytes();
  EXPECT_EQ(bytes.substr(bytes.size() - 9), "\x1b[0m\x1b[?7h");
  EXPECT_EQ(program.screen().CursorRow(), 16);  // below the saving message
  EXPECT_EQ(program.screen().CursorColumn(), 1);
}

TEST(InstallRunOnATerminal, RefusesTheTwoHundredFiftySixthCharacterWithABeep) {
  ScratchDir board;
  PtyProgram program({"INSTALL"}, board.path());
  ASSERT_TRUE(program.WaitForText(4, 1, " :"));
  program.SendKeys(std::string(254, 'a') + "bc");
  // 255 characters from column 3 of row 4 fill it and two more rows, and
  // 18 cells of the fourth.
  ASSERT_TRUE(program.WaitForText(7, 17, "b "));
  EXPECT_EQ(program.screen().Text(4, 3, 80), std::string(78, 'a'));
  EXPECT_EQ(program.screen().Text(7, 1, 18), std::string(16, 'a') + "b ");
  EXPECT_TRUE(program.StillRunningAfter(200));
  EXPECT_EQ(program.screen().Bells(), 1);
  program.SendKeys("\r");
  EXPECT_TRUE(program.WaitForText(8, 4, "Enter path to display area :"));
}

TEST(InstallRunOnATerminal, CtrlCEndsTheRunWithBreakAndTheKeyPrompt) {
  ScratchDir board;
  PtyProgram program({"INSTALL"}, board.path());
  ASSERT_TRUE(program.WaitForText(4, 1, " :"));
  program.SendKeys("C:\\\rD:\\\r12");
  ASSERT_TRUE(program.WaitForText(8, 1, " ■ Sec # 1: 12"));
  program.SendKeys("\x03");
  ASSERT_TRUE(program.WaitForText(8, 1, " ■ Sec # 1: 12*Break*")) << program.screen().Dump();
  ASSERT_TRUE(program.WaitForText(9, 1, "Hit any key to return to system"));
  EXPECT_TRUE(program.StillRunningAfter(600));
  program.SendKeys(" ");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(ListDirectory(board.path()), "");
  EXPECT_EQ(program.screen().CursorRow(), 10);
  ExpectCookedModes(program.Modes());
}

TEST(InstallRunOnATerminal, AHangupWhileALineIsTypedGivesTheTerminalBack) {
  ScratchDir board;
  PtyProgram program({"INSTALL"}, board.path());
  ASSERT_TRUE(program.WaitForText(4, 1, " :"));
  program.SendKeys("C:");
  ASSERT_TRUE(program.WaitForText(4, 1, " :C:"));
  program.SendSignal(SIGHUP);
  EXPECT_EQ(program.WaitForExit(), -1);
  EXPECT_EQ(program.TerminatingSignal(), SIGHUP);
  ExpectCookedModes(program.Modes());
  const std::string& bytes = program.terminalBytes();
  EXPECT_EQ(bytes.substr(bytes.size() - 11), "\x1b[0m\x1b[?7h\r\n");
  // The line the screen's cursor stood on, behind the typing, is ended, so
  // that the shell's next line starts in column 1.
  EXPECT_EQ(program.screen().Text(4, 1, 5), " :C: ");
  EXPECT_EQ(program.screen().CursorRow(), 5);
  EXPECT_EQ(program.screen().CursorColumn(), 1);
  EXPECT_EQ(ListDirectory(board.path()), "");
}

// Started with SIGHUP ignored, as nohup starts it, the run keeps it
// ignored: the dialogue goes on after a hang-up signal.
TEST(InstallRunOnATerminal, AHangupIgnoredByWhatStartedItIsIgnored) {
  ScratchDir board;
  PtyOptions options;
  options.ignoredSignals = {SIGHUP};
  PtyProgram program({"INSTALL"}, board.path(), options);
  ASSERT_TRUE(program.WaitForText(4, 1, " :"));
  program.SendSignal(SIGHUP);
  EXPECT_TRUE(program.StillRunningAfter(300));
  program.SendKeys("C:\\\r");
  EXPECT_TRUE(program.WaitForText(5, 4, "Enter path to display area :")) << program.screen().Dump();
}

TEST(InstallRunOnATerminal, AFailureIsReportedAtTheScreenCursor) {
  ScratchDir board;
  MakeDirectory(board / "TALLYCNF.CFG");  // the settings cannot replace it
  PtyProgram program({"INSTALL"}, board.path());
  ASSERT_TRUE(program.WaitForText(4, 1, " :"));
  program.SendKeys("C:\\\rD:\\\r\ry\r");
  ASSERT_TRUE(program.WaitForText(17, 1, "Hit any key to return to system"))
      << program.screen().Dump();
  EXPECT_EQ(program.screen().Text(13, 1, 14), " \u25A0 Do you wish");
  EXPECT_EQ(program.screen().Text(14), std::string(80, ' '));
  EXPECT_EQ(program.screen().Text(15, 1, 33), "Path/File access error in module ");
  ExpectCells(program.screen(), 15, 1, "Path", 15, 0);  // in the colours last set
  EXPECT_EQ(program.screen().Text(16), std::string(80, ' '));
  EXPECT_TRUE(program.StillRunningAfter(500));  // past the pause that discards keys
  program.SendKeys("\r");
  EXPECT_EQ(program.WaitForExit(), 1);
  // Below the prompt, once the terminal is given back, the file and why.
  EXPECT_EQ(program.screen().Text(18, 1, 38), "tallycnf: TALLYCNF.CFG: Is a directory");
  EXPECT_EQ(program.screen().CursorRow(), 19);
}

TEST(InstallRunOnATerminal, RedirectedLinesAreEchoedAndSigintIsABreak) {
  ScratchDir board;
  PtyOptions options;
  options.redirectInput = true;
  options.input = "C:\\MSGS\r\nD:\\";  // the second line not yet ended
  options.keepInputOpen = true;
  PtyProgram program({"INSTALL"}, board.path(), options);
  ASSERT_TRUE(program.WaitForText(6, 1, " :")) << program.screen().Dump();
  EXPECT_EQ(program.screen().Text(4, 1, 10), " :C:\\MSGS ");
  ASSERT_TRUE(program.StillRunningAfter(300));
  program.SendSignal(SIGINT);
  // No key prompt: the input is not the keyboard.
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(program.screen().Text(6, 1, 10), " :*Break* ");
  EXPECT_EQ(ListDirectory(board.path()), "");
}

TEST(InstallRunOnATerminal, RedirectedInputRunningOutIsReportedOnTheScreen) {
  ScratchDir board;
  PtyOptions options;
  options.redirectInput = true;
  options.input = "C:\\MSGS\nD:\\\n";
  PtyProgram program({"INSTALL"}, board.path(), options);
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(program.screen().Text(6, 1, 4), " :D:");
  EXPECT_EQ(program.screen().Text(9, 1, 64),
            "Input past end of file in module TALLYCNF at address 1200:0030  ");
  EXPECT_EQ(program.screen().CursorRow(), 10);
}

}  // namespace
}  // namespace tally::testing

namespace tally::testing {
namespace {

// A board of one conference and one level, for a complete listing run.
void MakeSmallBoard(const ScratchDir& board) {
  WriteSettings(board.path(), "", "", {"10"});
  WriteConferenceFile(board.path(), {ConferenceRecord({.accessLevel = 10, .description = "Chat"})});
  MakeIndexFile(board.path(), 1, 5 * 16);
}

TEST(ListingRunOnATerminal, ClearsTheScreenAndShowsTheBannerAndTheCredits) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    ScratchDir board;
    MakeSmallBoard(board);
    PtyOptions options;
    options.locale = locale;
    options.shownBefore = "\x1b[2;1Hthe shell's earlier output\r\n$ tallycnf -D\r\n";
    PtyProgram program({"-D"}, board.path(), options);
    ASSERT_EQ(program.WaitForExit(), 0) << program.screen().Dump();
    const VirtualTerminal& screen = program.screen();

    for (int row = 1; row <= 7; ++row) EXPECT_EQ(screen.Text(row), std::string(80, ' '));
    ExpectCells(screen, 8, 26, "─■", 15, 0);
    ExpectCells(screen, 8, 28, "░▒▓█", 4, 0);
    ExpectCells(screen, 8, 32, " TALLYCONF v3.02 ", 15, 1);
    ExpectCells(screen, 8, 49, "█▓▒░", 4, 0);
    ExpectCells(screen, 8, 53, "■─", 15, 0);
    EXPECT_EQ(screen.Text(8, 1, 25), std::string(25, ' '));
    EXPECT_EQ(screen.Text(8, 55, 80), std::string(26, ' '));

    ExpectCells(screen, 16, 1, "     Wrote by : ", 15, 0);
    ExpectCells(screen, 16, 17, "Ned Harrowby", 7, 0);
    ExpectCells(screen, 17, 1, "     Juniper Ridge Exchange", 11, 0);
    // Five blanks and the telephone number: three digits in parentheses,
    // three digits, a hyphen and four digits, nothing between them.
    const std::string phone = screen.Text(18, 1, 18);
    ASSERT_EQ(phone.size(), 18u);
    EXPECT_EQ(phone.substr(0, 6), "     (");
    EXPECT_EQ(phone[9], ')');
    EXPECT_EQ(phone[13], '-');
    for (std::size_t i : {6u, 7u, 8u, 10u, 11u, 12u, 14u, 15u, 16u, 17u}) {
      EXPECT_TRUE(phone[i] >= '0' && phone[i] <= '9') << phone;
    }
    EXPECT_EQ(screen.Text(18, 19, 80), std::string(62, ' '));
    EXPECT_EQ(screen.Foreground(18, 6), Ansi(3));
    EXPECT_EQ(screen.Text(19), std::string(80, ' '));

    // The credits end on row 18; the three empty lines at the end leave
    // the shell's prompt on row 22.
    EXPECT_EQ(screen.CursorRow(), 22);
    EXPECT_EQ(screen.CursorColumn(), 1);
    ExpectCookedModes(program.Modes());
  }
}

// Terminals smaller than the screen's 80 x 25 in one direction or both.
struct TerminalShape {
  int rows;
  int columns;
};
constexpr TerminalShape kTooSmall[] = {{20, 60}, {24, 80}, {25, 79}};

PtyOptions OptionsFor(TerminalShape shape) {
  PtyOptions options;
  options.rows = shape.rows;
  options.columns = shape.columns;
  return options;
}

// All that reached a terminal too small for the screen is one line that
// says so (standard error is the terminal too): no control sequence, so no
// cursor position past its edge and nothing drawn.
void ExpectOnlyTheLineAboutTheSize(const PtyProgram& program, TerminalShape shape) {
  const std::string& bytes = program.terminalBytes();
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
  const std::string line = "tallycnf: the screen needs 80 x 25 and the terminal has " +
                           std::to_string(shape.columns) + " x " + std::to_string(shape.rows);
  EXPECT_EQ(bytes.rfind(line, 0), 0u) << bytes;
  EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2) << bytes;
}

TEST(SmallTerminal, ListingRunDoesItsWholeWorkAndDrawsNothing) {
  for (const TerminalShape shape : kTooSmall) {
    SCOPED_TRACE(std::to_string(shape.columns) + " x " + std::to_string(shape.rows));
    ScratchDir board;
    MakeSmallBoard(board);
    PtyProgram program({"-D"}, board.path(), OptionsFor(shape));
    EXPECT_EQ(program.WaitForExit(), 0);
    ExpectOnlyTheLineAboutTheSize(program, shape);
    const ExpectedRow chat{"1" + Blanks(10), "Chat" + Blanks(46), "5" + Blanks(7)};
    EXPECT_EQ(ReadBytesOfFile(board / "mglst10.bbs"), ExpectedPlainFile({chat}, "5" + Blanks(10)));
    EXPECT_EQ(ReadBytesOfFile(board / "mglst10.clr"), ExpectedColourFile({chat}, "5" + Blanks(10)));
    EXPECT_TRUE(IsRunLogLine(ReadBytesOfFile(board / "TALLYCNF.LOG"), "5"));
    ExpectCookedModes(program.Modes());
  }
}

// The dialogue typed on such a terminal could not be seen: the install run
// refuses to start. Read from redirected input it needs no screen: it runs
// and saves, drawing nothing.
TEST(SmallTerminal, InstallRunRefusesTheKeyboardButNotRedirectedInput) {
  for (const TerminalShape shape : kTooSmall) {
    SCOPED_TRACE(std::to_string(shape.columns) + " x " + std::to_string(shape.rows));
    ScratchDir typed;
    PtyProgram refused({"INSTALL"}, typed.path(), OptionsFor(shape));
    EXPECT_EQ(refused.WaitForExit(), 1);
    ExpectOnlyTheLineAboutTheSize(refused, shape);
    EXPECT_EQ(ListDirectory(typed.path()), "");
    ExpectCookedModes(refused.Modes());

    ScratchDir redirected;
    PtyOptions options = OptionsFor(shape);
    options.redirectInput = true;
    options.input = "C:\\MSGS\nD:\\\n\ny\n";
    PtyProgram program({"INSTALL"}, redirected.path(), options);
    EXPECT_EQ(program.WaitForExit(), 0);
    ExpectOnlyTheLineAboutTheSize(program, shape);
    EXPECT_EQ(ReadBytesOfFile(redirected / "TALLYCNF.CFG"), "C:\\MSGS\\\r\nD:\\\r\n");
  }
}

// A failure found once the screen would have been drawn is reported there
// as plain lines, as where no screen is shown.
TEST(SmallTerminal, AReportIsPrintedAsPlainLines) {
  ScratchDir board;
  MakeSmallBoard(board);
  std::remove((board / "sfmconf.dat").c_str());
  PtyOptions options = OptionsFor({20, 60});
  options.redirectInput = true;  // no key prompt
  PtyProgram program({}, board.path(), options);
  EXPECT_EQ(program.WaitForExit(), 1);
  const std::string& bytes = program.terminalBytes();
  EXPECT_NE(bytes.find("\nFile not found in module TALLYCNF at address 3100:0010\r"),
            std::string::npos)
      << bytes;
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
}

}  // namespace
}  // namespace tally::testing
