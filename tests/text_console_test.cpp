/*
 * Drives the text console through its free functions and compares the cells, cursor and current
 * colours in its screen model with what the calls should leave. State carries over from call to
 * call, so the order of a test's steps matters: text goes where the cursor was left, in the
 * colours set last. Numbered rows show what scrolled, as rows 1 to 24 form the window that moves
 * up while row 25 stays. A cursor in column 81 stands for a full row whose wrap is still to come.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/error_locations.h"
#include "support/screen_rows.h"

namespace tally {
namespace {

using testing::RowText;

// The text must fit the row: with more than kScreenColumns characters the unsigned subtraction
// would wrap round to a huge count. Padded("y") gives y and 79 blanks, a whole row to compare with
// RowText.
std::string Padded(const std::string& text) {
  return text + std::string(static_cast<std::size_t>(kScreenColumns) - text.size(), ' ');
}

void ExpectCursor(const TextConsole& console, int row, int column) {
  EXPECT_EQ(console.screen.row, row);
  EXPECT_EQ(console.screen.column, column);
}

// Every row holds its own number as text, so scrolling shows in the rows.
TextConsole NumberedScreen() {
  TextConsole console;
  ClearScreen(console);
  for (int r = 1; r <= kScreenRows; ++r) {
    MoveCursor(console, r, 1);
    PrintText(console, "row " + std::to_string(r));
  }
  // The cursor ends at row 25, column 7, just after "row 25". No text here reaches column 80, so
  // filling the last row scrolls nothing.
  return console;
}

TEST(TextConsole, ClearScreenBlanksAllRowsInTheCurrentColours) {
  TextConsole console = NumberedScreen();
  SetColours(console, 15, 1);
  ClearScreen(console);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      ASSERT_EQ(console.screen.at(r, c), (Cell{' ', 15, 1})) << r << "," << c;
    }
  }
  ExpectCursor(console, 1, 1);
}

TEST(TextConsole, TextTakesTheCurrentColoursAndWrittenCellsKeepTheirs) {
  TextConsole console;
  ClearScreen(console);
  SetColours(console, 14, 1);
  PrintText(console, "ab");
  SetColours(console, 20, 12);  // blinking red; background 12 acts as 4
  PrintText(console, "c");
  EXPECT_EQ(console.screen.at(1, 1), (Cell{'a', 14, 1}));
  EXPECT_EQ(console.screen.at(1, 2), (Cell{'b', 14, 1}));
  EXPECT_EQ(console.screen.at(1, 3), (Cell{'c', 20, 4}));
  EXPECT_EQ(console.screen.at(1, 4), (Cell{' ', 7, 0}));
  ExpectCursor(console, 1, 4);
}

TEST(TextConsole, OutOfRangeColoursAndPositionsAreIllegalFunctionCalls) {
  struct Case {
    int foreground, background, row, column;
    Location where;
  };
  const std::vector<Case> illegal = {
      {-1, 0, 1, 1, at::kSetColours}, {32, 0, 1, 1, at::kSetColours},
      {7, -1, 1, 1, at::kSetColours}, {7, 16, 1, 1, at::kSetColours},
      {7, 0, 0, 1, at::kMoveCursor},  {7, 0, 26, 1, at::kMoveCursor},
      {7, 0, 1, 0, at::kMoveCursor},  {7, 0, 1, 81, at::kMoveCursor},
  };
  // Each case has one bad value and the rest legal, so the error can come only from the call under
  // test: a bad colour must stop SetColours, and a bad position must get past SetColours and stop
  // MoveCursor.
  for (const Case& c : illegal) {
    TextConsole console;
    try {
      SetColours(console, c.foreground, c.background);
      MoveCursor(console, c.row, c.column);
      ADD_FAILURE() << c.foreground << " on " << c.background << " at " << c.row << "," << c.column
                    << " was accepted";
    } catch (const ErrorReport& report) {
      EXPECT_EQ(report.message, ErrorMessage::IllegalFunctionCall);
      EXPECT_EQ(report.location.segment, c.where.segment);
      EXPECT_EQ(report.location.offset, c.where.offset);
    }
  }
  // The limits themselves are accepted.
  TextConsole console;
  // The highest background passes the check yet reads back as 7, and 8 below reads back as 0.
  SetColours(console, 31, 15);
  EXPECT_EQ(console.screen.foreground, 31);
  EXPECT_EQ(console.screen.background, 7);
  SetColours(console, 0, 8);
  EXPECT_EQ(console.screen.background, 0);
  MoveCursor(console, 25, 80);
  ExpectCursor(console, 25, 80);
  MoveCursor(console, 25, 1);
  ExpectCursor(console, 25, 1);
}

TEST(TextConsole, MoveCursorChangesNothingOnTheScreen) {
  TextConsole console = NumberedScreen();
  const ScreenModel before = console.screen;
  MoveCursor(console, 3, 40);
  EXPECT_EQ(console.screen.cells, before.cells);
  ExpectCursor(console, 3, 40);
}

TEST(TextConsole, AfterColumnEightyTheCursorWaitsUntilTheNextCharacter) {
  TextConsole console;
  ClearScreen(console);
  const std::string eighty(80, 'x');
  PrintText(console, eighty);
  EXPECT_EQ(RowText(console.screen, 1), eighty);
  ExpectCursor(console, 1, 81);
  // The pending wrap happens now: y goes to row 2, column 1, and leaves the cursor in column 2.
  PrintText(console, "y");
  EXPECT_EQ(RowText(console.screen, 2), Padded("y"));
  ExpectCursor(console, 2, 2);

  // A full row followed by a line end takes one row, not two.
  EndLine(console);
  // Starts at row 3, column 1. The 80 characters leave the cursor in column 81 and the line end
  // takes it to row 4; a wrap made at once would have ended on row 5.
  PrintText(console, eighty, LineEnd::After);
  ExpectCursor(console, 4, 1);
  EXPECT_EQ(RowText(console.screen, 4), Padded(""));
}

TEST(TextConsole, WrapOnRowTwentyFourScrollsTheWindowAndSparesRowTwentyFive) {
  TextConsole console = NumberedScreen();
  MoveCursor(console, 24, 1);
  SetColours(console, 14, 1);
  // The 80 letters fill row 24 without scrolling. The b then moves rows 1 to 24 up by one, so the
  // letters end on row 23 and b starts the fresh row 24.
  PrintText(console, std::string(80, 'a') + "b");
  for (int r = 1; r <= 22; ++r) {
    EXPECT_EQ(RowText(console.screen, r), Padded("row " + std::to_string(r + 1))) << r;
  }
  EXPECT_EQ(RowText(console.screen, 23), std::string(80, 'a'));
  EXPECT_EQ(RowText(console.screen, 24), Padded("b"));
  EXPECT_EQ(RowText(console.screen, 25), Padded("row 25"));
  // The row that scrolled in is blank in the current colours.
  EXPECT_EQ(console.screen.at(24, 2), (Cell{' ', 14, 1}));
  // Column 7 is the blank after "row 25": its old colours show that neither the scroll nor the new
  // colours reached this row.
  EXPECT_EQ(console.screen.at(25, 7), (Cell{' ', 7, 0}));
  ExpectCursor(console, 24, 2);
}

TEST(TextConsole, LineEndsAboveRowTwentyFourOnlyMoveTheCursor) {
  TextConsole console = NumberedScreen();
  const ScreenModel before = console.screen;
  MoveCursor(console, 23, 5);
  EndLine(console);
  EXPECT_EQ(console.screen.cells, before.cells);
  ExpectCursor(console, 24, 1);
}

TEST(TextConsole, LineEndOnRowTwentyFiveScrollsTheWindowAndGoesToRowTwentyFour) {
  TextConsole console = NumberedScreen();
  MoveCursor(console, 25, 8);
  // The mark lands in column 8, one blank after the six characters of "row 25", and stays there
  // while the rows above scroll.
  PrintText(console, "!", LineEnd::After);
  EXPECT_EQ(RowText(console.screen, 1), Padded("row 2"));
  EXPECT_EQ(RowText(console.screen, 23), Padded("row 24"));
  EXPECT_EQ(RowText(console.screen, 24), Padded(""));
  EXPECT_EQ(RowText(console.screen, 25), Padded("row 25 !"));
  ExpectCursor(console, 24, 1);

  // Wrapping past column 80 of row 25 does the same.
  MoveCursor(console, 25, 80);
  // The y fills column 80 and the z wraps. This second scroll lifts the blank row 24 to row 23,
  // and z starts the new row 24.
  PrintText(console, "yz");
  EXPECT_EQ(RowText(console.screen, 23), Padded(""));
  EXPECT_EQ(RowText(console.screen, 24), Padded("z"));
  EXPECT_EQ(RowText(console.screen, 25), Padded("row 25 !").substr(0, 79) + "y");
  ExpectCursor(console, 24, 2);
}

TEST(TextConsole, PrintNumberWritesTheNumberTextAndOneBlank) {
  const std::vector<std::pair<std::int16_t, std::string>> cases = {
      {0, " 0 "}, {5, " 5 "}, {-5, "-5 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const auto& [number, cells] : cases) {
    TextConsole console;
    ClearScreen(console);
    PrintText(console, "|");
    PrintNumber(console, number);
    EXPECT_EQ(RowText(console.screen, 1), Padded("|" + cells)) << number;
    ExpectCursor(console, 1, 2 + static_cast<int>(cells.size()));
  }
}

TEST(TextConsole, PrintNumberStartsANewLineWhenItsCellsDoNotFitTheRow) {
  struct Case {
    int row, column;
    std::int16_t number;
    int cellRow, cellColumn;  // where the number's first cell lands
  };
  const std::vector<Case> cases = {
      {1, 78, 5, 1, 78},                           // three cells, three left: fits
      {1, 79, 5, 2, 1},                            // three cells, two left
      {1, 74, -32768, 1, 74},                      // seven cells, seven left
      {1, 75, -32768, 2, 1},  {24, 79, 5, 24, 1},  // the line end scrolls the window
  };
  for (const Case& c : cases) {
    TextConsole console = NumberedScreen();
    MoveCursor(console, c.row, c.column);
    PrintNumber(console, c.number);
    const Text cells = NumberText(c.number) + " ";
    std::string landed;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      landed +=
          static_cast<char>(console.screen.at(c.cellRow, c.cellColumn + static_cast<int>(i)).glyph);
    }
    EXPECT_EQ(landed, cells) << c.row << "," << c.column << ": " << c.number;
    // A number that just fits ends in the waiting column: from column 78, three cells give 78 + 3
    // = 81.
    ExpectCursor(console, c.cellRow, c.cellColumn + static_cast<int>(cells.size()));
  }

  // The cursor waiting after column 80 is not in column 1: a line end first.
  TextConsole console;
  ClearScreen(console);
  PrintText(console, std::string(80, 'x'));
  PrintNumber(console, 7);
  EXPECT_EQ(RowText(console.screen, 2), Padded(" 7 "));
  ExpectCursor(console, 2, 4);
}

}  // namespace
}  // namespace tally
