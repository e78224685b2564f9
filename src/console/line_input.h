// Lines typed on the keyboard in raw mode and edited on the screen model,
// or read from a redirected standard input (or a scripted text) and echoed
// as if typed; and the key prompt's wait.
#pragma once

#include "console/text_console.h"

namespace tally {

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

}  // namespace tally
