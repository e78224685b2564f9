// What a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE)
// does before the process dies: removes the temporary files of unfinished
// replacements and gives the terminal back as it was (modes, attributes,
// autowrap, the cursor where the screen's cursor is). Then the signal is
// raised again with its default action, so the parent sees how we ended.
//
// The stop signal (SIGTSTP, Ctrl-Z) gives the terminal back in the same
// way and stops the process with the signal's default action; once it is
// continued, the handler puts back the modes the terminal had before the
// stop, and the console draws the whole screen again at its next refresh.
// SIGCONT and SIGWINCH only note that the terminal may no longer show the
// screen. SIGTTIN and SIGTTOU keep their default action: they come only to
// a process in the background, whose terminal the shell holds.
//
// The handlers can only reach process-wide storage, so the terminals to
// give back and the temporary files to remove are recorded in signals.cpp;
// that record is the program's only mutable global state.
// While a line is read, SIGINT instead makes the read end as the interrupt
// key does (BreakArrived).
#pragma once

#include <string_view>

#include "platform/terminal.h"

namespace tally {

// Installs the handlers; later calls do nothing.
void InstallSignalHandlers();

// Removes every temporary file not yet renamed into place, as the handler
// does before the process dies. Safe in a signal handler.
void RemovePendingTemporaryFiles();

// The terminal that shows the screen, which we draw on: its modes before we
// changed them. The handler gives them back, resets the attributes,
// switches autowrap back on and places the cursor.
void WatchScreenTerminal(int fd, const TerminalModes& modes);
// The terminal the keys come from, with its modes before any change.
void WatchKeyboardTerminal(int fd, const TerminalModes& modes);
// Where the terminal's cursor is to be left: row 1-25, column 1-80.
void WatchCursor(int row, int column);
// Both terminals have been given back; a signal now only removes files.
void ForgetTerminals();

// The bytes that give a terminal we drew on back to the shell: scroll
// region and attributes reset, autowrap on, cursor at row and column; then,
// when that is not column 1, a line end, so that what the shell writes
// next starts a line of its own. Written into buffer (at least 32 bytes);
// returns the length. Safe in a signal handler.
int RestoreSequence(char* buffer, int row, int column);

// Writes the screen's bytes to the terminal whole: a stop that comes
// meanwhile waits until the last byte has gone, so that the terminal is
// never given back in the middle of a control sequence. False when the
// terminal refuses them.
bool WriteScreenBytes(int fd, std::string_view bytes);
// Gives the screen's terminal back: the restore sequence for the cursor at
// row, column, then the modes saved before we changed them, with a stop
// held off until both are done. Then the screen's terminal is no longer
// watched.
void GiveBackScreenTerminal(int fd, const TerminalModes& modes, int row, int column);

// True once after the terminal may have stopped showing the screen as the
// console last drew it: the process was stopped and continued, or the
// terminal's size changed.
bool TerminalDisturbed();

// From the start until the stop, SIGINT sets the break flag and interrupts
// a blocked read instead of ending the process. Starting clears the flag.
void StartCatchingBreak();
void StopCatchingBreak();
bool BreakArrived();

}  // namespace tally
