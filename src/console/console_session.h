// What the rest of the program may ask about the console's terminal beyond
// the text-screen operations.
#pragma once

#include <string>
#include <string_view>

#include "console/text_console.h"

namespace tally {

// True when the screen is shown on standard output and the console has
// taken that terminal over (the screen has been cleared): output meant
// for standard output then goes through the screen. A screen that cannot
// be drawn just then, its terminal having shrunk below 80 x 25, is given
// up first (the terminal is given back as at the end of the run), so that
// what follows reaches the terminal as plain lines.
bool ScreenOnStandardOutput(TextConsole& console);

// Takes the terminal over once the screen has been cleared: its modes are
// saved for the end of the run and its echo silenced. True when the screen
// is shown on a terminal.
bool TakeOverScreen(TextConsole& console);

// For the install dialogue typed on the keyboard, which cannot go on
// without the screen: false, after a line on standard error that says so,
// when the terminal that is to show the screen is smaller than 80 x 25.
bool DialogueFitsTerminal(TextConsole& console);

// Reads the locale's character set into the link: whether screen bytes go
// and typed or redirected characters come as code page 437 or as UTF-8.
void LearnCharacterSet(TerminalLink& link);

// Sounds the terminal's bell, for a refused key.
void Beep(TextConsole& console);

// Writes the bytes as they are to the process's standard output, for what
// is meant for it while the screen is not shown there. False when standard
// output refused them (a full disk, a pipe no one reads any more).
bool WriteToStandardOutput(std::string_view bytes);

// Writes the bytes to standard output, for a text printed instead of a run
// (the usage, the version). Returns the empty text when every byte went,
// else the system's reason for refusing them ("No space left on device").
std::string WriteAllToStandardOutput(std::string_view bytes);

// Writes the bytes to standard error. One that refuses them leaves nowhere
// to say so.
void WriteToStandardError(std::string_view bytes);

// True when standard input and standard output are both terminals now:
// someone sits at the console who can answer a key prompt.
bool OperatorAtConsole();

}  // namespace tally
