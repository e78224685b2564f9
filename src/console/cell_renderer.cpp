/*
 * Compares the model with the front in screen form, cell by cell, and returns one span for each
 * changed row.
 */
#include "console/cell_renderer.h"

#include "text/cp437.h"

namespace tally {

ScreenCell ScreenCellOf(const Cell& cell) {
  ScreenCell shown;
  // Every glyph of code page 437 lies in the Basic Multilingual Plane.
  shown.glyph = cell.glyph == 0 ? u' ' : static_cast<char16_t>(Cp437ToUnicode(cell.glyph));
  // Foreground 18 on background 2 gives 2 | 32 = 34: the masks drop the higher bits.
  shown.attribute =
      static_cast<std::uint8_t>((cell.foreground & 15) | ((cell.background & 7) << 4));
  return shown;
}

std::vector<CellRow> ChangedCellRows(const ScreenModel& model, CellFront& front) {
  std::vector<CellRow> rows;
  for (int r = 1; r <= kScreenRows; ++r) {
    CellRow changed{r, 0, 0};
    for (int c = 1; c <= kScreenColumns; ++c) {
      const ScreenCell wanted = ScreenCellOf(model.at(r, c));
      ScreenCell& shown = front.cells[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))];
      if (front.known && shown.glyph == wanted.glyph && shown.attribute == wanted.attribute) {
        continue;
      }
      shown = wanted;
      // Columns start at 1, so 0 means no change yet; changes at columns 3 and 9 give the span 3
      // to 9, equal cells between included.
      if (changed.first == 0) changed.first = c;
      changed.last = c;
    }
    if (changed.first != 0) rows.push_back(changed);
  }
  front.known = true;
  return rows;
}

}  // namespace tally
