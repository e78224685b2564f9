#include "console/text_console.h"
namespace tally {
TextConsole OpenConsole() { return TextConsole{}; }
TextConsole OpenScriptedConsole(const std::string& typedLines) { TextConsole c; c.terminal.scriptedInput = typedLines; return c; }
void CloseConsole(TextConsole&) {}
void RefreshScreen(TextConsole&) {}
}  // namespace tally
