#include "console/cell_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

std::string Rows(const std::vector<CellRow>& rows) {
  std::string text;
  for (const CellRow& row : rows) {
    if (!text.empty()) text += ' ';
    text +=
        std::to_string(row.row) + ':' + std::to_string(row.first) + '-' + std::to_string(row.last);
  }
  return text;
}

TEST(CellRenderer, FirstRefreshWritesEveryRowThenOnlyTheChangedRuns) {
  ScreenModel model;
  CellFront front;
  EXPECT_EQ(ChangedCellRows(model, front).size(), 25u);
  EXPECT_EQ(Rows(ChangedCellRows(model, front)), "");

  model.at(3, 5).glyph = 'x';
  model.at(3, 9).background = 1;
  model.at(25, 80).glyph = 0xDB;
  EXPECT_EQ(Rows(ChangedCellRows(model, front)), "3:5-9 25:80-80");
  EXPECT_EQ(Rows(ChangedCellRows(model, front)), "");

  // Blinking does not show on a cell screen, nor does a blank's 0 against 32.
  model.at(3, 5).foreground = 7 + 16;
  model.at(4, 1).glyph = 0;
  EXPECT_EQ(Rows(ChangedCellRows(model, front)), "");
}

TEST(CellRenderer, CellsCarryTheUnicodeGlyphAndThePcAttribute) {
  struct Case {
    Cell cell;
    char16_t glyph;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {{'A', 15, 1}, u'A', 0x1F},        // bright white on blue
      {{0xC4, 4, 0}, u'\u2500', 0x04},   // box line, red on black
      {{0x01, 14, 7}, u'\u263A', 0x7E},  // the smiley of byte 1
      {{0, 12, 0}, u' ', 0x0C},          // byte 0 shows blank
      {{'b', 31, 0}, u'b', 0x0F},        // blinking bright white: steady
  };
  for (const Case& c : cases) {
    const ScreenCell shown = ScreenCellOf(c.cell);
    EXPECT_EQ(shown.glyph, c.glyph) << int{c.cell.glyph};
    EXPECT_EQ(shown.attribute, c.attribute) << int{c.cell.glyph};
  }
}

}  // namespace
}  // namespace tally
