// What a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE)
// does before the process dies: removes the temporary files of unfinished
// replacements and gives the terminal back as the end of the run does (the
// bytes that the console prepared for it, then its modes). Then the signal is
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

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/terminal.h"

namespace tally {

// Installs the handlers; later calls do nothing.
void InstallSignalHandlers();

// Removes every temporary file not yet renamed into place, as the handler
// does before the process dies. Safe in a signal handler.
void RemovePendingTemporaryFiles();

// Bytes prepared for a handler to send as they are: fixed storage, so that
// the handler neither allocates nor composes anything.
struct PreparedBytes {
  std::array<char, 48> bytes{};
  std::size_t length = 0;
  std::string_view view() const { return {bytes.data(), length}; }
};

// The terminal that shows the screen, which we draw on: its modes before we
// changed them, and the bytes that give it back (console/terminal_session.h
// prepares them). The handler sends the bytes, then puts the modes back.
void WatchScreenTerminal(int fd, const TerminalModes& modes, const PreparedBytes& giveBack);
// The bytes that give the screen's terminal back from now on (its cursor
// has moved).
void WatchGiveBackBytes(const PreparedBytes& giveBack);
// The terminal the keys come from, with its modes before any change.
void WatchKeyboardTerminal(int fd, const TerminalModes& modes);
// Both terminals have been given back; a signal now only removes files.
void ForgetTerminals();

// Writes the screen's bytes to the terminal whole: a stop that comes
// meanwhile waits until the last byte has gone, so that the terminal is
// never given back in the middle of a control sequence. False when the
// terminal refuses them.
bool WriteScreenBytes(int fd, std::string_view bytes);
// Gives the screen's terminal back as the handler does: the bytes, then
// the modes saved before we changed them, with a stop held off until both
// are done. Then the screen's terminal is no longer watched.
void GiveBackScreenTerminal(int fd, const TerminalModes& modes, const PreparedBytes& giveBack);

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
