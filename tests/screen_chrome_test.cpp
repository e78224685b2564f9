/*
 * Checks the banners, the prompt line and the closing credits cell by cell on a TextConsole in
 * memory. Each test starts from a cleared console, sets cursor and colours where they matter,
 * calls one drawing function, then compares rows through ExpectRow and the state left for the next
 * output through ExpectCursorAndColours. The rows that should stay empty are compared too in the
 * banner and credits tests, so stray output shows up.
 */
#include "console/screen_chrome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

// A stretch of cells with one glyph text and one pair of colours.
struct Run {
  std::string glyphs;
  std::uint8_t foreground;
  std::uint8_t background;
};

std::string Blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// The row holds the runs from column 1 on, and blanks in 7 on 0 behind them.
void ExpectRow(const ScreenModel& screen, int row, const std::vector<Run>& runs) {
  int column = 1;
  for (const Run& run : runs) {
    for (const char glyph : run.glyphs) {
      // The cast turns glyphs above 0x7F into their byte value even where char is signed: \xC4 is
      // 196, not -60.
      EXPECT_EQ(screen.at(row, column),
                (Cell{static_cast<std::uint8_t>(glyph), run.foreground, run.background}))
          << "row " << row << " column " << column;
      ++column;
    }
  }
  // Goes on from the column behind the last run, so an empty list of runs means a wholly blank
  // row.
  for (; column <= kScreenColumns; ++column) {
    EXPECT_EQ(screen.at(row, column), (Cell{' ', 7, 0})) << "row " << row << " column " << column;
  }
}

void ExpectCursorAndColours(const TextConsole& console, int row, int column, int foreground,
                            int background) {
  EXPECT_EQ(console.screen.row, row);
  EXPECT_EQ(console.screen.column, column);
  EXPECT_EQ(console.screen.foreground, foreground);
  EXPECT_EQ(console.screen.background, background);
}

TextConsole ClearedConsole() {
  TextConsole console;
  ClearScreen(console);
  return console;
}

TEST(ScreenChrome, ListingBannerFillsColumnsTwentySixToFiftyFourOfRowEight) {
  TextConsole console = ClearedConsole();
  // The banner is 2 + 4 + 17 + 4 + 2 = 29 cells wide and follows 25 blanks, which gives columns 26
  // to 54.
  TitleBanner(console, BannerForm::Listing);
  for (int r = 1; r <= kScreenRows; ++r) {
    if (r == 8) {
      ExpectRow(console.screen, r,
                {{Blanks(25), 7, 0},
                 {"\xC4\xFE", 15, 0},
                 {"\xB0\xB1\xB2\xDB", 4, 0},
                 {" TALLYCONF v3.02 ", 15, 1},
                 {"\xDB\xB2\xB1\xB0", 4, 0},
                 {"\xFE\xC4", 15, 0}});
    } else {
      ExpectRow(console.screen, r, {});
    }
  }
  ExpectCursorAndColours(console, 9, 1, 15, 0);
}

TEST(ScreenChrome, InstallBannerFillsRowOneAndLeavesAnEmptyLine) {
  TextConsole console = ClearedConsole();
  TitleBanner(console, BannerForm::Install);
  ExpectRow(console.screen, 1,
            {{"\xC4\xFE", 15, 0},
             {"\xB0\xB1\xB2\xDB", 4, 0},
             {" TALLYCNF Install ", 15, 1},
             {"\xDB\xB2\xB1\xB0", 4, 0},
             {"\xFE\xC4", 15, 0}});
  for (int r = 2; r <= kScreenRows; ++r) ExpectRow(console.screen, r, {});
  // Row 3 rather than 2: the banner's own line end is followed by one empty line.
  ExpectCursorAndColours(console, 3, 1, 15, 0);
}

TEST(ScreenChrome, PromptLineEndsTheLineOnlyWhenAsked) {
  struct Case {
    LineEnd lineEnd;
    int row, column;
  };
  // Without a line end the cursor stays behind the text: 3 cells of marker and 9 of prompt put it
  // in column 13.
  const std::vector<Case> cases = {{LineEnd::After, 4, 1}, {LineEnd::None, 3, 13}};
  for (const Case& c : cases) {
    TextConsole console = ClearedConsole();
    MoveCursor(console, 3, 1);
    // Colours that the prompt does not use, so the test fails if PromptLine takes over the
    // caller's colours instead of setting its own.
    SetColours(console, 12, 1);
    PromptLine(console, "Sec # 1: ", c.lineEnd);
    ExpectRow(console.screen, 3, {{" \xFE ", 15, 0}, {"Sec # 1: ", 9, 0}});
    ExpectCursorAndColours(console, c.row, c.column, 15, 0);
  }
}

TEST(ScreenChrome, ClosingCreditsFallOnRowsSixteenToEighteenFromRowFourteen) {
  TextConsole console = ClearedConsole();
  MoveCursor(console, 14, 1);
  // The background of 1 must not show anywhere: the two empty lines on rows 14 and 15 move the
  // cursor but leave their cells blank in 7 on 0.
  SetColours(console, 14, 1);
  ClosingCredits(console);
  for (int r = 1; r <= 15; ++r) ExpectRow(console.screen, r, {});
  ExpectRow(console.screen, 16, {{"     Wrote by : ", 15, 0}, {"Ned Harrowby", 7, 0}});
  ExpectRow(console.screen, 17, {{"     Juniper Ridge Exchange", 11, 0}});
  ExpectRow(console.screen, 18, {{"     (555)014-2187", 3, 0}});
  for (int r = 19; r <= kScreenRows; ++r) ExpectRow(console.screen, r, {});
  // The colour of the last credit line, 3 on 0, stays set; unlike the banners and the prompt, the
  // credits do not go back to 15.
  ExpectCursorAndColours(console, 19, 1, 3, 0);
}

}  // namespace
}  // namespace tally
