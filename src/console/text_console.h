// The text-screen operations through which every module draws and reads
// the keyboard. They act on the screen model; RefreshScreen shows the model
// on the terminal (when there is one) by sending what changed.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen_model.h"
#include "console/terminal_link.h"
#include "text/conversions.h"

namespace tally {

// Where the cursor goes after a text: it stays behind the text, or a line
// end follows (column 1 of the next row, the window scrolling on its
// bottom row).
enum class LineEnd : std::uint8_t { None, After };

struct TextConsole {
  ScreenModel screen;
  TerminalLink terminal;  // where the screen is shown and keys come from
};

// A console on the process's terminal when it has one (standard output,
// else the controlling terminal), else one that shows nothing. Lines are
// read from standard input when it is redirected.
TextConsole OpenConsole();
// A console that shows nothing and reads its lines from the given text
// (lines ended by CR LF or LF), for tests.
TextConsole OpenScriptedConsole(const std::string& typedLines);
// Shows the final screen, restores the terminal's modes and puts its cursor
// where the model's cursor is; then writes on standard error what the
// redirected input lost (see ReadLine).
void CloseConsole(TextConsole& console);

void ClearScreen(TextConsole& console);
void SetColours(TextConsole& console, int foreground, int background);
void MoveCursor(TextConsole& console, int row, int column);
void PrintText(TextConsole& console, const Text& text, LineEnd lineEnd = LineEnd::None);
// A line end alone.
void EndLine(TextConsole& console);
void PrintNumber(TextConsole& console, std::int16_t number);
// The prompt, then a line typed (or read) and echoed. With LineEnd::None
// Enter leaves the cursor on the line, where the editing cursor stood;
// with LineEnd::After it goes to the next line. A redirected line is taken
// as typed characters are: UTF-8 gives code page 437 bytes unless the
// locale's character set is code page 437 itself, and a character that code
// page 437 lacks is left out, with a line on standard error at the end.
Text ReadLine(TextConsole& console, const Text& prompt, LineEnd afterEnter);

// The key prompt's wait: a short pause, keys typed before it discarded,
// then one key read without echo. Only for a keyboard console.
void WaitForAnyKey(TextConsole& console);

// Sends the changes of the model to the terminal and flushes.
void RefreshScreen(TextConsole& console);

}  // namespace tally
