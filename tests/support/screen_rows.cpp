/*
 * Turns screen cells into strings, one code page byte per column, ignoring colours.
 */
#include "support/screen_rows.h"

namespace tally::testing {

std::string RowText(const ScreenModel& screen, int row, int first, int last) {
  std::string text;
  for (int c = first; c <= last; ++c) text += static_cast<char>(screen.at(row, c).glyph);
  return text;
}

std::string WithoutTrailingBlanks(const std::string& text) {
  // With no non-blank found, npos + 1 wraps to 0, giving an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace tally::testing
