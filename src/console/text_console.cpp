// The screen operations on the model: writing with the deferred wrap after
// column 80, line ends that scroll only rows 1-24, and the checks of colours
// and positions. Nothing here talks to the terminal.
#include "console/text_console.h"

#include <algorithm>

#include "failure/error_locations.h"

namespace tally {
namespace {

constexpr int kForegroundLimit = 31;  // 16-31 are 0-15 blinking
constexpr int kBackgroundLimit = 15;  // 8-15 act as 0-7

Cell BlankCell(const ScreenModel& screen) {
  return Cell{' ', screen.foreground, screen.background};
}

// Rows 2-24 move up one row, row 1's text is lost, row 24 becomes blank in
// the current colours. Row 25 stays where it is.
void ScrollWindow(ScreenModel& screen) {
  auto windowBegin = screen.cells.begin();
  auto windowEnd = windowBegin + kWindowBottom * kScreenColumns;
  std::copy(windowBegin + kScreenColumns, windowEnd, windowBegin);
  std::fill(windowEnd - kScreenColumns, windowEnd, BlankCell(screen));
}

void MoveToNextLine(ScreenModel& screen) {
  if (screen.row < kWindowBottom) {
    ++screen.row;
  } else {
    // On row 24, and on row 25 as well, the window scrolls.
    ScrollWindow(screen);
    screen.row = kWindowBottom;
  }
  screen.column = 1;
}

}  // namespace

void ClearScreen(TextConsole& console) {
  ScreenModel& screen = console.screen;
  screen.cells.fill(BlankCell(screen));
  screen.row = 1;
  screen.column = 1;
  screen.cleared = true;
}

void SetColours(TextConsole& console, int foreground, int background) {
  if (foreground < 0 || foreground > kForegroundLimit || background < 0 ||
      background > kBackgroundLimit) {
    RaiseError(ErrorMessage::IllegalFunctionCall, at::kSetColours);
  }
  console.screen.foreground = static_cast<std::uint8_t>(foreground);
  console.screen.background = static_cast<std::uint8_t>(background & 7);
}

void MoveCursor(TextConsole& console, int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    RaiseError(ErrorMessage::IllegalFunctionCall, at::kMoveCursor);
  }
  console.screen.row = row;
  console.screen.column = column;
}

void PrintText(TextConsole& console, const Text& text, LineEnd lineEnd) {
  // A row's worth of glyphs at a time, with the deferred wrap between rows.
  ScreenModel& screen = console.screen;
  std::size_t done = 0;
  while (done < text.size()) {
    if (screen.column > kScreenColumns) MoveToNextLine(screen);
    const auto room = static_cast<std::size_t>(kScreenColumns + 1 - screen.column);
    const std::size_t count = std::min(room, text.size() - done);
    Cell* cell = &screen.at(screen.row, screen.column);
    for (std::size_t i = 0; i < count; ++i) {
      cell[i] =
          Cell{static_cast<std::uint8_t>(text[done + i]), screen.foreground, screen.background};
    }
    screen.column += static_cast<int>(count);
    done += count;
  }
  if (lineEnd == LineEnd::After) MoveToNextLine(console.screen);
}

void EndLine(TextConsole& console) {
  MoveToNextLine(console.screen);
}

void PrintNumber(TextConsole& console, std::int16_t number) {
  const Text cells = NumberText(number) + " ";
  ScreenModel& screen = console.screen;
  const int restOfRow = kScreenColumns + 1 - screen.column;  // 0 after column 80
  if (screen.column != 1 && static_cast<int>(cells.size()) > restOfRow) MoveToNextLine(screen);
  PrintText(console, cells);
}

}  // namespace tally
