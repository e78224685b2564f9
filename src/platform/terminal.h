// The terminal as the system gives it: which descriptors are terminals,
// the controlling terminal, its modes, and reading and writing bytes. These
// are the only terminal system calls of the program. No escape sequence is
// composed here: the console's terminal session composes the bytes that
// take the terminal over and give it back, the renderer the screen's.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tally {

// The modes a terminal had before we changed them. They are the system's
// own record, kept in storage of a fixed size that only the platform reads,
// so that no system header reaches past it; copied as plain bytes, so that
// a signal handler can be given them.
class TerminalModes {
 private:
  friend struct TerminalModesAccess;
  bool saved_ = false;
  alignas(8) std::array<unsigned char, 64> system_{};
};

// The process's standard input and standard output.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

bool IsTerminal(int fd);
// The controlling terminal opened for reading and writing, or -1 when the
// process has none.
int OpenControllingTerminal();
void CloseTerminal(int fd);

// True when the locale's character set is code page 437, so that the
// terminal takes the screen's bytes as they are; else glyphs go as UTF-8.
bool LocaleUsesCp437();

// Saves the terminal's modes into modes, once.
bool SaveTerminalModes(int fd, TerminalModes& modes);
// Saves the terminal's modes into modes (once) and switches echo off, so
// that keys typed while the screen is drawn do not land on it, and output
// processing off, so that LF only moves down; signals and line editing of
// the terminal stay as they were.
bool SilenceTerminal(int fd, TerminalModes& modes);
// Raw key mode: no echo, no line editing, no signals from keys, one byte at
// a time. The modes before are kept in previous, to be restored after.
bool EnterKeyMode(int fd, TerminalModes& previous);
// Puts back the saved modes; does nothing when none were saved. Safe in a
// signal handler.
void RestoreModes(int fd, const TerminalModes& modes);
// Records the modes the terminal has now in modes, whatever they held
// before. Safe in a signal handler.
bool ReadModesNow(int fd, TerminalModes& modes);

// False when another process group holds the terminal's foreground (the
// shell, or a job of the shell): the terminal is then not ours to change
// or to draw on. Safe in a signal handler.
bool InTerminalForeground(int fd);

// The terminal's size in character cells.
struct TerminalSize {
  int rows = 0;
  int columns = 0;
};
// The size the terminal reports; false when it reports none (a pseudo-
// terminal whose size was never set says 0 x 0).
bool ReadTerminalSize(int fd, TerminalSize& size);

// Writes all bytes, going on after interruptions. False when the terminal
// refuses them (it has gone away). Safe in a signal handler.
bool WriteAllBytes(int fd, std::string_view bytes);

enum class ReadOutcome { Byte, Timeout, EndOfInput, Interrupted, Failed };
// Reads one byte, waiting at most timeoutMs milliseconds (-1: no limit).
ReadOutcome ReadOneByte(int fd, int timeoutMs, unsigned char& byte);
// Reads whatever is available, up to size bytes, waiting for at least one.
// Returns the count in count; EndOfInput at the end of the input.
ReadOutcome ReadSomeBytes(int fd, char* buffer, std::size_t size, std::size_t& count);

// Throws away the keys typed and not yet read.
void DiscardTypedKeys(int fd);
void PauseMilliseconds(int ms);

}  // namespace tally
