#include "console/text_console.h"
namespace tally {
Text ReadLine(TextConsole&, const Text&, bool) { return Text(); }
void WaitForAnyKey(TextConsole&) {}
}  // namespace tally
