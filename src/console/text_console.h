// The text-screen operations through which every module draws. They act on
// the screen model; RefreshScreen (console/console_session.h) shows the
// model on the terminal (when there is one) by sending what changed, and
// ReadLine (console/line_input.h) reads the keyboard.
#pragma once

#include <cstdint>

#include "console/screen_model.h"
#include "console/terminal_link.h"
#include "text/conversions.h"

namespace tally {

// Where the cursor goes after a text: it stays behind the text, or a line
// end follows (column 1 of the next row, the window scrolling on its
// bottom row).
enum class LineEnd : std::uint8_t { None, After };

// Opened and closed by console/console_session.h; destroyed, it gives the
// terminal back (its TerminalSession does).
struct TextConsole {
  ScreenModel screen;
  TerminalLink terminal;  // where the screen is shown and keys come from
};

void ClearScreen(TextConsole& console);
void SetColours(TextConsole& console, int foreground, int background);
void MoveCursor(TextConsole& console, int row, int column);
void PrintText(TextConsole& console, const Text& text, LineEnd lineEnd = LineEnd::None);
// A line end alone.
void EndLine(TextConsole& console);
void PrintNumber(TextConsole& console, std::int16_t number);

}  // namespace tally
