// The Windows console as a cell screen: the cells go into its screen buffer
// with WriteConsoleOutputW, which neither wraps nor scrolls, so the bottom
// right cell is written like any other and no output mode is changed.
#include "platform/cell_screen.h"

#include <algorithm>
#include <array>

#include "platform/windows/windows_system.h"

namespace tally {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr WORD kBlankAttribute = 7;  // light grey on black

COORD At(const CellScreen& screen, int row, int column) {
  return COORD{static_cast<SHORT>(screen.originColumn + column - 1),
               static_cast<SHORT>(screen.originRow + row - 1)};
}

}  // namespace

bool TakeCellScreen(int fd, CellScreen& screen) {
  const HANDLE console = platform::HandleOf(fd);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return false;
  screen.fd = fd;
  screen.originColumn = info.srWindow.Left;
  // A window nearer the buffer's end than 25 rows starts higher up.
  screen.originRow = std::max(0, std::min<int>(info.srWindow.Top, info.dwSize.Y - kRows));
  const int windowRows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const auto cells = static_cast<DWORD>(std::max(windowRows, kRows) * info.dwSize.X);
  const COORD top{0, static_cast<SHORT>(screen.originRow)};
  DWORD done = 0;
  // A console that refuses the blanking still shows every cell we write.
  FillConsoleOutputCharacterW(console, L' ', cells, top, &done);
  FillConsoleOutputAttribute(console, kBlankAttribute, cells, top, &done);
  return true;
}

bool WriteScreenCells(const CellScreen& screen, int row, int column, const ScreenCell* cells,
                      int count) {
  count = std::min(count, kColumns + 1 - column);
  if (count <= 0 || row < 1 || row > kRows) return true;
  std::array<CHAR_INFO, kColumns> line{};
  for (int i = 0; i < count; ++i) {
    line[static_cast<std::size_t>(i)].Char.UnicodeChar = static_cast<WCHAR>(cells[i].glyph);
    line[static_cast<std::size_t>(i)].Attributes = cells[i].attribute;
  }
  const COORD at = At(screen, row, column);
  SMALL_RECT region{at.X, at.Y, static_cast<SHORT>(at.X + count - 1), at.Y};
  return WriteConsoleOutputW(platform::HandleOf(screen.fd), line.data(),
                             COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &region) != 0;
}

bool PlaceScreenCursor(const CellScreen& screen, int row, int column) {
  return SetConsoleCursorPosition(platform::HandleOf(screen.fd), At(screen, row, column)) != 0;
}

}  // namespace tally
