// Shows the screen model on an ECMA-48 terminal by sending only what
// differs from what the terminal already shows (the front frame), in the
// manner of a curses refresh. Pure: it composes bytes and updates the front
// frame; writing them is the console's business.
//
// It relies on the terminal taken over as console/terminal_session.h does
// it: autowrap off, so that the model decides every cell.
// Sequences sent:
//   ESC[r;cH ESC[rH ESC[H        absolute cursor moves
//   ESC[nA ESC[nB ESC[nC ESC[nD  relative moves; CR, LF and BS where shorter
//                      (the console switches the terminal's output
//                      processing off, so LF only moves down)
//   ESC[1;24r          the scrolling window, then LF on row 24 to scroll it
//   ESC[...m           SGR: 30-37 and 90-97 foreground, 40-47 background,
//                      5 and 25 blink on and off, 0 reset
//   ESC[2J             clear, when the new screen is mostly blank
// Colours: PC colour n is ANSI colour (n & 7) with red and blue swapped
// (PC 1 blue is ANSI 4, PC 4 red is ANSI 1), 8-15 the bright variants,
// 16-31 the same colours blinking.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen_model.h"

namespace tally {

enum class GlyphEncoding : std::uint8_t {
  Utf8,   // code page 437 glyphs as their Unicode characters
  Cp437,  // the terminal's character set is code page 437: bytes as they are
};

// What the terminal shows, as far as we know.
struct FrontFrame {
  std::array<Cell, kScreenRows * kScreenColumns> cells{};
  int row = 0;  // the terminal's cursor; 0 when not known
  int column = 0;
  int foreground = -1;         // attributes in force (0-31); -1 when not known
  int background = -1;         // 0-7
  bool windowSet = false;      // the scrolling region is rows 1-24
  bool plainLineFeed = false;  // LF only moves down (output processing off)
  Cell& at(int r, int c) {
    return cells[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))];
  }
  const Cell& at(int r, int c) const {
    return cells[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))];
  }
};

// For a terminal just taken over, whose contents, attributes and cursor we
// do not know: everything is drawn at the next render. Whether LF only
// moves down stays as it was.
void ForgetFrontFrame(FrontFrame& front);

// The bytes that make the terminal show the model, its cursor at the
// model's cursor (column 81, the wait after column 80, shows in column 80);
// the front frame is updated to match. Empty when nothing differs.
std::string RenderChanges(const ScreenModel& model, FrontFrame& front, GlyphEncoding encoding);

}  // namespace tally
