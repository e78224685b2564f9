#include "console/text_console.h"
namespace tally {
void ClearScreen(TextConsole&) {}
void SetColours(TextConsole&, int, int) {}
void MoveCursor(TextConsole&, int, int) {}
void PrintText(TextConsole&, const Text&, bool) {}
void PrintNumber(TextConsole&, std::int16_t) {}
}  // namespace tally
