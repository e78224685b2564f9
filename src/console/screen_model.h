// The PC's 80 x 25 colour text screen as we keep it: the cells, the cursor
// and the current colours. Every screen operation changes only this model;
// the renderer shows it on a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace tally {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kWindowBottom = 24;  // rows 1-24 scroll; row 25 never

struct Cell {
  std::uint8_t glyph = ' ';     // code page 437
  std::uint8_t foreground = 7;  // 0-15, 16-31 blinking
  std::uint8_t background = 0;  // 0-7
  bool operator==(const Cell&) const = default;
};

struct ScreenModel {
  std::array<Cell, kScreenRows * kScreenColumns> cells{};
  int row = 1;     // 1-25
  int column = 1;  // 1-81; 81 means "waiting after column 80"
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  // Set by the first ClearScreen: until then the terminal still shows what
  // was there before the program started, and the model is not drawn.
  bool cleared = false;

  Cell& at(int r, int c) {
    return cells[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))];
  }
  const Cell& at(int r, int c) const {
    return cells[static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1))];
  }
};

}  // namespace tally
