// The text of the screen model's rows, as a test compares it.
#pragma once

#include <string>

#include "console/screen_model.h"

namespace tally::testing {

// The glyphs of columns first to last of a row, blanks included: the whole
// row unless told.
std::string RowText(const ScreenModel& screen, int row, int first = 1, int last = kScreenColumns);

// The text without the blanks at its end, as a row shows it to a reader.
std::string WithoutTrailingBlanks(const std::string& text);

}  // namespace tally::testing
