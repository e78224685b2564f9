// Shows the screen model on a cell screen (the Windows console) by writing
// only what differs from what the screen already shows: for each row, the
// cells from its first to its last differing one. Pure: it says which
// cells to write and updates the front; writing them is the console's
// business.
//
// Colours: a cell screen takes the PC's attribute as it is (foreground in
// the low four bits, background above); it has no blinking, so a blinking
// foreground shows steady. Glyphs go as their Unicode characters, a blank
// (0 or 32) as a space.
#pragma once

#include <array>
#include <vector>

#include "console/screen_model.h"
#include "platform/cell_screen.h"

namespace tally {

// What the cell screen shows, as far as we know.
struct CellFront {
  std::array<ScreenCell, kScreenRows * kScreenColumns> cells{};
  bool known = false;  // false until the first refresh has written every cell
};

// The cells first to last (columns, 1-80) of a row to write again.
struct CellRow {
  int row = 0;
  int first = 0;
  int last = 0;
};

ScreenCell ScreenCellOf(const Cell& cell);

// The rows that differ, top to bottom; the front is set to match the model.
std::vector<CellRow> ChangedCellRows(const ScreenModel& model, CellFront& front);

}  // namespace tally
