#include "console/text_console.h"
namespace tally {
TextConsole OpenConsole() { return TextConsole{}; }
TextConsole OpenScriptedConsole(const std::string& typedLines) { TextConsole c; c.terminal.scriptedInput = typedLines; return c; }
void CloseConsole(TextConsole&) {}
void ClearScreen(TextConsole&) {}
void SetColours(TextConsole&, int, int) {}
void MoveCursor(TextConsole&, int, int) {}
void PrintText(TextConsole&, const Text&, bool) {}
void PrintNumber(TextConsole&, std::int16_t) {}
Text ReadLine(TextConsole&, const Text&, bool) { return Text(); }
void RefreshScreen(TextConsole&) {}
}  // namespace tally
