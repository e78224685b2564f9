#include "console/progress_box.h"

#include <array>

#include "console/console_session.h"
#include "console/pc_colours.h"
#include "text/box_characters.h"

namespace tally {
namespace {

using namespace pc;
using namespace cp437;

constexpr int kBoxLeftColumn = 22;
constexpr int kConferenceRow = 11;
constexpr int kCountRow = 12;
constexpr int kLevelRow = 13;
constexpr int kValueColumn = 49;  // the sign's cell; digits begin one further
constexpr int kLevelColumn = 50;

// One piece of the progress box: printed at the cursor in its colours on
// blue; the last piece of a row ends the line.
struct BoxPiece {
  int row;
  Text text;
  int foreground;
  LineEnd lineEnd;
};

// Columns 22 to 58 of rows 10 to 14. The top and left edges are bright
// white, the right and bottom edges black, so the box looks lit from the
// top left. The colons of the three fields stand in column 48.
std::array<BoxPiece, 16> BoxPieces() {
  const Text edge(35, kHorizontal);
  const Text bullet = Text{kVertical, ' ', kSquareBullet, ' '};
  return {{
      {10, kTopLeft + edge, kBrightWhite, LineEnd::None},
      {10, Text{kTopRight}, kBlack, LineEnd::After},
      {11, bullet, kBrightWhite, LineEnd::None},
      {11, "Reading conference", kYellow, LineEnd::None},
      {11, "    :        ", kBrightWhite, LineEnd::None},
      {11, Text{' ', kVertical}, kBlack, LineEnd::After},
      {12, bullet, kBrightWhite, LineEnd::None},
      {12, "Messages found", kLightBlue, LineEnd::None},
      {12, "        :         ", kBrightWhite, LineEnd::None},
      {12, Text{kVertical}, kBlack, LineEnd::After},
      {13, bullet, kBrightWhite, LineEnd::None},
      {13, "Writing file for sec", kLightRed, LineEnd::None},
      {13, "  :        ", kBrightWhite, LineEnd::None},
      {13, Text{' ', kVertical}, kBlack, LineEnd::After},
      {14, Text{kBottomLeft}, kBrightWhite, LineEnd::None},
      {14, edge + kBottomRight, kBlack, LineEnd::After},
  }};
}

// The number with its sign cell and trailing blank, then three blanks that
// clear what a longer earlier number left.
void ShowValue(TextConsole& console, int row, std::int16_t value) {
  MoveCursor(console, row, kValueColumn);
  PrintNumber(console, value);
  PrintText(console, "   ", LineEnd::After);
}

}  // namespace

void DrawProgressBox(TextConsole& console) {
  // The same pieces for every conference: made once.
  static const std::array<BoxPiece, 16> kPieces = BoxPieces();
  int row = 0;
  for (const BoxPiece& piece : kPieces) {
    if (piece.row != row) {
      row = piece.row;
      MoveCursor(console, row, kBoxLeftColumn);
    }
    SetColours(console, piece.foreground, kBlue);
    PrintText(console, piece.text, piece.lineEnd);
  }
  SetColours(console, kBrightWhite, kBlue);
}

void ShowConferenceNumber(TextConsole& console, std::int16_t number) {
  SetColours(console, kBrightWhite, kBlue);
  ShowValue(console, kConferenceRow, number);
}

void ShowMessageCount(TextConsole& console, std::int16_t count) {
  ShowValue(console, kCountRow, count);
}

// The field is cleared over four cells only, in the colours set at the
// time, so a longer earlier level leaves its last characters behind.
void ShowWritingLevel(TextConsole& console, std::int16_t level) {
  MoveCursor(console, kLevelRow, kLevelColumn);
  PrintText(console, "    ", LineEnd::After);
  SetColours(console, kRed, kBlue);
  MoveCursor(console, kLevelRow, kLevelColumn);
  PrintText(console, TrimmedNumber(level), LineEnd::After);
  RefreshScreen(console);
}

}  // namespace tally
