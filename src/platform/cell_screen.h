// A screen that takes the text screen's cells themselves, written into its
// buffer at fixed places, rather than a stream of bytes that it interprets:
// the Windows console. A terminal that takes bytes has no cell screen; the
// console composes escape sequences for it instead.
#pragma once

#include <cstdint>

namespace tally {

// One cell as the screen takes it: the glyph as a UTF-16 code unit and the
// PC's colour attribute (foreground 0-15 in the low four bits, background
// 0-7 above them).
struct ScreenCell {
  char16_t glyph = u' ';
  std::uint8_t attribute = 7;
};

struct CellScreen {
  int fd = -1;
  int originRow = 0;  // the buffer's row and column of row 1, column 1
  int originColumn = 0;
};

// Takes the terminal as a cell screen: the top left of its visible window
// becomes row 1, column 1, and the window is blanked. False when the
// terminal takes bytes.
bool TakeCellScreen(int fd, CellScreen& screen);
// Writes count cells into row (1-25) from column (1-80) on. False when the
// screen refuses them (it has gone away).
bool WriteScreenCells(const CellScreen& screen, int row, int column, const ScreenCell* cells,
                      int count);
bool PlaceScreenCursor(const CellScreen& screen, int row, int column);

}  // namespace tally
