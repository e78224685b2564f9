#include "console/line_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console_session.h"
#include "console/text_console.h"
#include "failure/error_locations.h"
#include "support/screen_rows.h"

namespace tally {
namespace {

using testing::RowText;

ErrorReport ReportOf(TextConsole& console) {
  try {
    ReadLine(console, "", LineEnd::After);
  } catch (const ErrorReport& report) {
    return report;
  }
  ADD_FAILURE() << "ReadLine returned a line";
  return ErrorReport{ErrorMessage::Overflow, {0, 0}};
}

TEST(ReadLineFromInput, TakesLinesEndedByLfOrCrLfAndALastLineWithout) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"C:\\MSGS\r\nC:\\DISP\n10", {"C:\\MSGS", "C:\\DISP", "10"}},
      {"\n\r\n", {"", ""}},
      {"  blanks stay  \n", {"  blanks stay  "}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TextConsole console = OpenScriptedConsole(c.input);
    for (const std::string& line : c.lines)
      EXPECT_EQ(ReadLine(console, " :", LineEnd::After), line);
    const ErrorReport report = ReportOf(console);
    EXPECT_EQ(report.message, ErrorMessage::InputPastEndOfFile);
    EXPECT_EQ(report.location.segment, at::kReadLine.segment);
    EXPECT_EQ(report.location.offset, at::kReadLine.offset);
  }
}

TEST(ReadLineFromInput, KeepsNoMoreThanALineCanHold) {
  TextConsole console = OpenScriptedConsole(std::string(300, 'x') + "\nnext\n");
  EXPECT_EQ(ReadLine(console, "", LineEnd::After), std::string(255, 'x'));
  EXPECT_EQ(ReadLine(console, "", LineEnd::After), "next");
}

// The line as the keyboard would have given it: its room of 255 characters
// is counted after decoding, and with a locale of code page 437 the bytes
// are those characters already.
TEST(ReadLineFromInput, DecodesUtf8BeforeTheLineIsCutToItsRoom) {
  std::string cafes;
  for (int i = 0; i < 200; ++i) cafes += "\xC3\xA9\xC3\xA8";  // é è
  std::string expected;
  for (int i = 0; i < 127; ++i) expected += "\x82\x8A";
  expected += "\x82";
  TextConsole console = OpenScriptedConsole(cafes + "\nCaf\xC3\xA9\n");
  EXPECT_EQ(ReadLine(console, "", LineEnd::After), expected);
  console.terminal.keys.cp437Input = true;
  EXPECT_EQ(ReadLine(console, "", LineEnd::After), "Caf\xC3\xA9");
}

TEST(ReadLineFromInput, EchoesTheLineAsIfTyped) {
  TextConsole console = OpenScriptedConsole("abc\nxyz\n");
  SetColours(console, 15, 1);
  EXPECT_EQ(ReadLine(console, "P:", LineEnd::None), "abc");
  EXPECT_EQ(RowText(console.screen, 1, 1, 6), "P:abc ");
  EXPECT_EQ(console.screen.at(1, 3).background, 1);
  EXPECT_EQ(console.screen.column, 6);  // kept on the line, behind the text
  EXPECT_EQ(ReadLine(console, "", LineEnd::After), "xyz");
  EXPECT_EQ(RowText(console.screen, 1, 1, 9), "P:abcxyz ");
  EXPECT_EQ(console.screen.row, 2);
  EXPECT_EQ(console.screen.column, 1);
}

// A console whose keys come from a pseudo-terminal that the test types on;
// the screen is shown nowhere.
class TypedLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&keyboard_, &terminal_, nullptr, nullptr, nullptr), 0);
    // Raw from the start, so that keys typed before ReadLine takes the
    // terminal are not worked on by the line discipline (Ctrl-C would
    // become a signal, CR an LF).
    termios raw{};
    ASSERT_EQ(tcgetattr(terminal_, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(terminal_, TCSANOW, &raw), 0);
    console_ = OpenScriptedConsole("");
    console_.terminal.inputFd = terminal_;
    console_.terminal.keyboard = true;
  }
  void TearDown() override {
    close(keyboard_);
    close(terminal_);
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(keyboard_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int keyboard_ = -1;
  int terminal_ = -1;
  TextConsole console_;
};

TEST_F(TypedLine, KeepOnLineLeavesTheCursorBehindTheTypedText) {
  MoveCursor(console_, 5, 10);
  Type("42\r");
  EXPECT_EQ(ReadLine(console_, "Sec: ", LineEnd::None), "42");
  PrintText(console_, "!");
  EXPECT_EQ(RowText(console_.screen, 5, 10, 18), "Sec: 42! ");
  Type("\r");
  EXPECT_EQ(ReadLine(console_, "", LineEnd::After), "");  // Enter alone: the empty line
  EXPECT_EQ(console_.screen.row, 6);
  EXPECT_EQ(console_.screen.column, 1);
}

TEST_F(TypedLine, EditsALineThatWrappedAndScrolledTheWindow) {
  MoveCursor(console_, 24, 71);
  // From column 73 of row 24 the line wraps: the window scrolls and the
  // line goes on at row 24, column 1.
  Type(":abcdefghijklmnopqrst");
  Type("\x1b[HX");         // Home, then X before everything
  Type("\x1b[F\x7F\x7F");  // End, two Backspaces
  Type("\r");
  EXPECT_EQ(ReadLine(console_, "> ", LineEnd::After), "X:abcdefghijklmnopqr");
  // The line end behind the text scrolled the window once more.
  EXPECT_EQ(RowText(console_.screen, 22, 71, 80), "> X:abcdef");
  EXPECT_EQ(RowText(console_.screen, 23, 1, 14), "ghijklmnopqr  ");
  EXPECT_EQ(console_.screen.row, 24);
  EXPECT_EQ(console_.screen.column, 1);
}

TEST_F(TypedLine, EscEmptiesTheLineOnTheScreenToo) {
  Type(
      "hello\x1b"
      "ok\r");
  EXPECT_EQ(ReadLine(console_, "", LineEnd::None), "ok");
  EXPECT_EQ(RowText(console_.screen, 1, 1, 6), "ok    ");
  EXPECT_EQ(console_.screen.column, 3);
}

TEST_F(TypedLine, CtrlCIsABreakAndAnEndedKeyboardIsTheEndOfInput) {
  Type("12\x03");
  try {
    ReadLine(console_, "", LineEnd::After);
    ADD_FAILURE() << "no break";
  } catch (const ErrorReport& report) {
    EXPECT_EQ(report.message, ErrorMessage::Break);
  }
  EXPECT_EQ(RowText(console_.screen, 1, 1, 3), "12 ");  // what was typed stays shown
  close(keyboard_);                                     // the terminal hangs up
  keyboard_ = open("/dev/null", O_RDONLY);
  const ErrorReport report = ReportOf(console_);
  EXPECT_EQ(report.message, ErrorMessage::InputPastEndOfFile);
}

}  // namespace
}  // namespace tally
