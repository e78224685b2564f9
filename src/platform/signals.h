// What a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE)
// does before the process dies: removes the temporary files of unfinished
// replacements and gives the terminal back as it was (modes, attributes,
// autowrap, the cursor where the screen's cursor is). Then the signal is
// raised again with its default action, so the parent sees how we ended.
//
// The handlers can only reach process-wide storage, so the terminals to
// give back and the temporary files to remove are recorded in signals.cpp;
// that record is the program's only mutable global state.
// While a line is read, SIGINT instead makes the read end as the interrupt
// key does (BreakArrived).
#pragma once

#include "platform/terminal.h"

namespace tally {

// Installs the handlers; later calls do nothing.
void InstallTerminationHandlers();

// Removes every temporary file not yet renamed into place, as the handler
// does before the process dies. Safe in a signal handler.
void RemovePendingTemporaryFiles();

// The terminal that shows the screen: its modes before we changed them, and
// whether we have drawn on it (then the handler also resets attributes,
// switches autowrap back on and places the cursor).
void WatchScreenTerminal(int fd, const TerminalModes& modes, bool drawn);
// The terminal the keys come from, with its modes before any change.
void WatchKeyboardTerminal(int fd, const TerminalModes& modes);
// Where the terminal's cursor is to be left: row 1-25, column 1-80.
void WatchCursor(int row, int column);
// Both terminals have been given back; a signal now only removes files.
void ForgetTerminals();

// The bytes that give a terminal we drew on back to the shell: scroll
// region and attributes reset, autowrap on, cursor at row and column.
// Written into buffer (at least 32 bytes); returns the length. Safe in a
// signal handler.
int RestoreSequence(char* buffer, int row, int column);

// While on, SIGINT sets the break flag and interrupts a blocked read
// instead of ending the process.
void CatchBreak(bool on);
bool BreakArrived();

}  // namespace tally
