#include "console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/terminal_session.h"
#include "support/virtual_terminal.h"
#include "text/cp437.h"

namespace tally {
namespace {

using testing::VirtualTerminal;

// The ANSI colour that shows PC colour n: blue and red change places.
int AnsiOf(int pc) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc & 8) + kAnsi[pc & 7];
}

void WriteText(ScreenModel& model, int row, int column, const std::string& text, int fg, int bg) {
  for (const char ch : text) {
    model.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(fg),
                                   static_cast<std::uint8_t>(bg)};
  }
}

// Compares every cell: the glyph, the background, and the foreground (with
// blinking) of every cell that is not blank.
void ExpectShows(const VirtualTerminal& vt, const ScreenModel& model) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& cell = model.at(r, c);
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      ASSERT_EQ(vt.Glyph(r, c), Cp437ToUnicode(cell.glyph)) << vt.Dump();
      ASSERT_EQ(vt.Background(r, c), AnsiOf(cell.background));
      if (cell.glyph != ' ' && cell.glyph != 0) {
        ASSERT_EQ(vt.Foreground(r, c), AnsiOf(cell.foreground & 15));
        ASSERT_EQ(vt.Blinking(r, c), (cell.foreground & 16) != 0);
      }
    }
  }
  const int column = model.column > kScreenColumns ? kScreenColumns : model.column;
  EXPECT_EQ(vt.CursorRow(), model.row);
  EXPECT_EQ(vt.CursorColumn(), column);
}

// libvterm behind a terminal driver whose output processing is off (LF
// only moves down), or on (LF becomes CR LF, as when the console could not
// switch it off).
struct Terminal {
  VirtualTerminal vt;
  FrontFrame front;
  bool outputProcessing = false;

  explicit Terminal(bool processing = false) : outputProcessing(processing) {
    front.plainLineFeed = !processing;
    vt.Feed("junk left by the shell\r\n$ ");
    vt.Feed(TakeOverBytes());
    ForgetFrontFrame(front);
  }
  std::string Show(const ScreenModel& model, GlyphEncoding encoding = GlyphEncoding::Utf8) {
    const std::string out = RenderChanges(model, front, encoding);
    std::string arriving;
    for (const char ch : out)
      arriving += outputProcessing && ch == '\n' ? "\r\n" : std::string(1, ch);
    vt.Feed(arriving);
    return out;
  }
};

TEST(TerminalRenderer, ShowsEveryColourAsItsAnsiColour) {
  ScreenModel model;
  for (int fg = 0; fg < 32; ++fg) {
    for (int bg = 0; bg < 8; ++bg)
      WriteText(model, 1 + fg % 25, 1 + bg * 10 + fg / 25, "X", fg, bg);
  }
  Terminal terminal;
  terminal.Show(model);
  ExpectShows(terminal.vt, model);
  // Spot checks of the mapping the console promises.
  EXPECT_EQ(terminal.vt.Foreground(2, 1), 4);   // PC 1 blue: ANSI blue
  EXPECT_EQ(terminal.vt.Foreground(5, 1), 1);   // PC 4 red: ANSI red
  EXPECT_EQ(terminal.vt.Foreground(13, 1), 9);  // PC 12 light red: bright red
  EXPECT_EQ(terminal.vt.Background(2, 11), 4);  // background 1: ANSI blue
  EXPECT_TRUE(terminal.vt.Blinking(21, 1));     // PC 20: red, blinking
  EXPECT_EQ(terminal.vt.Foreground(21, 1), 1);
}

TEST(TerminalRenderer, SendsNothingWhenNothingChangedAndLittleForOneCell) {
  ScreenModel model;
  WriteText(model, 8, 26, "\xC4\xFE\xB0\xB1\xB2\xDB TALLYCONF v3.02 \xDB\xB2\xB1\xB0\xFE\xC4", 15,
            0);
  model.row = 9;
  model.column = 1;
  Terminal terminal;
  terminal.Show(model);
  ExpectShows(terminal.vt, model);
  EXPECT_EQ(terminal.Show(model), "");

  model.at(12, 50) = Cell{'7', 15, 1};
  const std::string out = terminal.Show(model);
  ExpectShows(terminal.vt, model);
  EXPECT_LE(out.size(), 20u) << out;

  // The same cell again in other colours that a blank does not show.
  model.at(12, 50) = Cell{' ', 15, 1};
  terminal.Show(model);
  model.at(12, 50) = Cell{' ', 4, 1};
  EXPECT_EQ(terminal.Show(model), "");
}

TEST(TerminalRenderer, TheLastCellOfTheScreenScrollsNothing) {
  ScreenModel model;
  WriteText(model, 1, 1, "top row", 7, 0);
  WriteText(model, 25, 71, "0123456789", 14, 1);
  model.row = 25;
  model.column = 81;  // waiting after column 80: shown in column 80
  Terminal terminal;
  terminal.Show(model);
  ExpectShows(terminal.vt, model);
}

TEST(TerminalRenderer, CodePage437LocaleGetsTheBytesThemselves) {
  ScreenModel model;
  WriteText(model, 3, 3, "\xDA\xC4\xBF", 15, 1);
  Terminal terminal;
  const std::string out = terminal.Show(model, GlyphEncoding::Cp437);
  EXPECT_NE(out.find("\xDA\xC4\xBF"), std::string::npos);
  EXPECT_EQ(out.find("\xE2\x94"), std::string::npos);  // no UTF-8 box drawing
}

TEST(TerminalRenderer, ClearedAndScrolledScreensCostLittle) {
  ScreenModel model;
  for (int r = 1; r <= 24; ++r)
    WriteText(model, r, 1, "line " + std::to_string(r) + std::string(60, '.'), 15, 0);
  Terminal terminal;
  terminal.Show(model);

  // The window scrolls up by two rows, as two line ends on row 24 do.
  for (int r = 1; r <= 22; ++r) {
    for (int c = 1; c <= 80; ++c) model.at(r, c) = model.at(r + 2, c);
  }
  for (int r = 23; r <= 24; ++r) WriteText(model, r, 1, std::string(80, ' '), 7, 0);
  WriteText(model, 24, 1, "new", 15, 0);
  const std::string scrolled = terminal.Show(model);
  ExpectShows(terminal.vt, model);
  EXPECT_LE(scrolled.size(), 40u);

  // A clear in blue.
  for (Cell& cell : model.cells) cell = Cell{' ', 15, 1};
  model.row = 1;
  model.column = 1;
  const std::string cleared = terminal.Show(model);
  ExpectShows(terminal.vt, model);
  EXPECT_LE(cleared.size(), 20u);
}

// Random edits of every kind, each followed by a refresh: whatever the
// renderer chooses (moves, rewrites of gaps, clears, scrolls), the
// terminal must end up showing the model.
void RandomEdits(bool outputProcessing) {
  std::mt19937 random(20240611);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  ScreenModel model;
  Terminal terminal(outputProcessing);
  for (int step = 0; step < 300; ++step) {
    const int kind = pick(0, 9);
    if (kind < 6) {
      const int row = pick(1, 25);
      const int column = pick(1, 80);
      const int length = pick(1, 81 - column);
      std::string text;
      for (int i = 0; i < length; ++i)
        text += static_cast<char>(pick(0, 3) == 0 ? ' ' : pick(1, 255));
      WriteText(model, row, column, text, pick(0, 31), pick(0, 7));
    } else if (kind < 8) {
      const int shift = pick(1, 3);
      const Cell blank{' ', 7, static_cast<std::uint8_t>(pick(0, 1))};
      for (int r = 1; r <= 24; ++r) {
        for (int c = 1; c <= 80; ++c)
          model.at(r, c) = r + shift <= 24 ? model.at(r + shift, c) : blank;
      }
    } else if (kind == 8) {
      const Cell blank{' ', static_cast<std::uint8_t>(pick(0, 15)),
                       static_cast<std::uint8_t>(pick(0, 7))};
      for (Cell& cell : model.cells) cell = blank;
    }
    model.row = pick(1, 25);
    model.column = pick(1, 81);
    terminal.Show(model, GlyphEncoding::Utf8);
    SCOPED_TRACE("step " + std::to_string(step));
    ExpectShows(terminal.vt, model);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(TerminalRenderer, RandomEditsAlwaysEndInTheModelsScreen) {
  for (const bool outputProcessing : {false, true}) {
    SCOPED_TRACE(outputProcessing ? "LF as CR LF" : "plain LF");
    RandomEdits(outputProcessing);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tally
