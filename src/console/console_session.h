// Opening the console on the process's terminal, showing the screen model
// there, and what the rest of the program may ask of the console's terminal
// beyond the text-screen operations. The terminal itself is taken over and
// given back by the console's TerminalSession (console/terminal_session.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_console.h"

namespace tally {

// A console on the process's terminal when it has one (standard output,
// else the controlling terminal), else one that shows nothing. Lines are
// read from standard input when it is redirected.
TextConsole OpenConsole();
// A console that shows nothing and reads its lines from the given text
// (lines ended by CR LF or LF), for tests.
TextConsole OpenScriptedConsole(const std::string& typedLines);
// Shows the final screen and gives the terminal back, its cursor where the
// model's cursor is; then writes on standard error what the redirected
// input lost (see ReadLine). A console destroyed without it still gives
// the terminal back, with the screen as last shown.
void CloseConsole(TextConsole& console);

// Sends the changes of the model to the terminal and flushes.
void RefreshScreen(TextConsole& console);

// Takes the terminal over once the screen has been cleared: its modes are
// saved for the end of the run and its echo silenced. True when the screen
// is shown on a terminal.
bool TakeOverScreen(TextConsole& console);

enum class ReportOutput : std::uint8_t {
  Screen,      // at the screen's cursor
  PlainLines,  // as bytes on standard output
};
// Chooses where the error report goes: the screen when it is shown on
// standard output and the console has taken that terminal over (the screen
// has been cleared), else plain lines. A screen that cannot be drawn just
// then, its terminal having shrunk below 80 x 25, is given back first (as
// at the end of the run), so that the lines reach the terminal below it.
ReportOutput ChooseReportOutput(TextConsole& console);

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
