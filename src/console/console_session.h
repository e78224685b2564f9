// What the rest of the program may ask about the console's terminal beyond
// the text-screen operations.
#pragma once

#include "console/text_console.h"

namespace tally {

// True when the screen is shown on standard output and the console has
// taken that terminal over (the screen has been cleared): output meant
// for standard output then goes through the screen.
bool ScreenOnStandardOutput(const TextConsole& console);

// Takes the terminal over once the screen has been cleared: its modes are
// saved for the end of the run and its echo silenced. True when the screen
// is shown on a terminal.
bool TakeOverScreen(TextConsole& console);

// Sounds the terminal's bell, for a refused key.
void Beep(TextConsole& console);

}  // namespace tally
