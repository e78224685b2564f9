// The Windows console as the terminal interface: its input and screen
// buffer handles, their modes, and bytes in and out. Keys come from
// ReadConsoleInputW as key events and are passed on as the bytes a
// terminal sends for them (console_keys.h).
#include "platform/terminal.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/windows/break_event.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/windows_system.h"

namespace tally {

using platform::HandleOf;

// The console mode inside the opaque storage of TerminalModes.
struct TerminalModesAccess {
  static bool Saved(const TerminalModes& modes) { return modes.saved_; }
  static void Forget(TerminalModes& modes) { modes.saved_ = false; }
  static DWORD Record(const TerminalModes& modes) {
    DWORD mode = 0;
    std::memcpy(&mode, modes.system_.data(), sizeof mode);
    return mode;
  }
  static void Keep(TerminalModes& modes, DWORD mode) {
    std::memcpy(modes.system_.data(), &mode, sizeof mode);
    modes.saved_ = true;
  }
};

namespace {

using Access = TerminalModesAccess;

// The console delivers whole key events; the bytes of events that were
// not yet asked for wait here. There is one console input per process.
struct PendingKeyBytes {
  std::array<unsigned char, 64> bytes{};
  std::size_t first = 0;
  std::size_t count = 0;
  wchar_t highSurrogate = 0;  // the first half of a character beyond U+FFFF
};

PendingKeyBytes pending;

void Push(std::string_view bytes) {
  // Keys typed far ahead of the reader are dropped, as a full keyboard
  // buffer dropped them.
  if (pending.count + bytes.size() > pending.bytes.size()) return;
  for (const char c : bytes) {
    pending.bytes[(pending.first + pending.count++) % pending.bytes.size()] =
        static_cast<unsigned char>(c);
  }
}

bool IsConsoleInput(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Waits for console input or a break, at most timeoutMs (-1: no limit),
// and takes in the key events that came. Byte when bytes are pending.
ReadOutcome TakeConsoleInput(HANDLE console, int timeoutMs) {
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
  while (pending.count == 0) {
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      const ULONGLONG now = GetTickCount64();
      wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    const HANDLE breakEvent = platform::BreakEvent();
    const HANDLE handles[2] = {console, breakEvent};
    const DWORD woke = WaitForMultipleObjects(breakEvent != nullptr ? 2 : 1, handles, FALSE, wait);
    if (woke == WAIT_TIMEOUT) return ReadOutcome::Timeout;
    if (woke == WAIT_OBJECT_0 + 1) return ReadOutcome::Interrupted;
    if (woke != WAIT_OBJECT_0) return ReadOutcome::Failed;
    std::array<INPUT_RECORD, 16> records{};
    DWORD read = 0;
    if (!ReadConsoleInputW(console, records.data(), static_cast<DWORD>(records.size()), &read)) {
      return ReadOutcome::Failed;
    }
    // Mouse, focus and size events are passed over.
    for (DWORD i = 0; i < read; ++i) {
      if (records[i].EventType == KEY_EVENT) {
        Push(platform::KeyEventBytes(records[i].Event.KeyEvent, pending.highSurrogate));
      }
    }
  }
  return ReadOutcome::Byte;
}

ReadOutcome OutcomeOfFailedRead(DWORD error) {
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return ReadOutcome::EndOfInput;
  if (error == ERROR_OPERATION_ABORTED) return ReadOutcome::Interrupted;
  return ReadOutcome::Failed;
}

}  // namespace

bool IsTerminal(int fd) {
  return fd != -1 && IsConsoleInput(HandleOf(fd));
}

int OpenControllingTerminal() {
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return -1;  // no console: the screen is shown nowhere
  return platform::DescriptorOf(console);
}

void CloseTerminal(int fd) {
  if (fd > 2) CloseHandle(HandleOf(fd));
}

// The screen is written as Unicode cells and keys arrive as Unicode: the
// console's code page plays no part.
bool LocaleUsesCp437() {
  return false;
}

bool SaveTerminalModes(int fd, TerminalModes& modes) {
  if (Access::Saved(modes)) return true;
  DWORD mode = 0;
  if (!GetConsoleMode(HandleOf(fd), &mode)) return false;
  Access::Keep(modes, mode);
  return true;
}

// A Windows console echoes keys only while a program reads a line from it,
// so there is nothing to switch off; the modes are kept for the end.
bool SilenceTerminal(int fd, TerminalModes& modes) {
  return SaveTerminalModes(fd, modes);
}

bool EnterKeyMode(int fd, TerminalModes& previous) {
  Access::Forget(previous);
  if (!SaveTerminalModes(fd, previous)) return false;
  // Key events one by one, no echo, Ctrl-C as a key; keys as virtual-key
  // codes rather than escape sequences.
  const DWORD raw = Access::Record(previous) &
                    ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  return SetConsoleMode(HandleOf(fd), raw) != 0;
}

void RestoreModes(int fd, const TerminalModes& modes) {
  if (!Access::Saved(modes)) return;
  // A console that refuses its own earlier mode has gone away.
  SetConsoleMode(HandleOf(fd), Access::Record(modes));
}

bool ReadModesNow(int fd, TerminalModes& modes) {
  Access::Forget(modes);
  return SaveTerminalModes(fd, modes);
}

// A console has no process groups that take turns at it.
bool InTerminalForeground(int) {
  return true;
}

// The size of the console's window, which the screen's 80 x 25 cells are
// drawn at the top of.
bool ReadTerminalSize(int fd, TerminalSize& size) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(HandleOf(fd), &info)) return false;
  size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  size.columns = info.srWindow.Right - info.srWindow.Left + 1;
  return size.rows > 0 && size.columns > 0;
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  const HANDLE handle = HandleOf(fd);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

ReadOutcome ReadOneByte(int fd, int timeoutMs, unsigned char& byte) {
  const HANDLE handle = HandleOf(fd);
  if (IsConsoleInput(handle)) {
    const ReadOutcome outcome = TakeConsoleInput(handle, timeoutMs);
    if (outcome != ReadOutcome::Byte) return outcome;
    byte = pending.bytes[pending.first];
    pending.first = (pending.first + 1) % pending.bytes.size();
    --pending.count;
    return ReadOutcome::Byte;
  }
  DWORD got = 0;
  if (!ReadFile(handle, &byte, 1, &got, nullptr)) return OutcomeOfFailedRead(GetLastError());
  return got == 1 ? ReadOutcome::Byte : ReadOutcome::EndOfInput;
}

ReadOutcome ReadSomeBytes(int fd, char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &got, nullptr)) {
    return OutcomeOfFailedRead(GetLastError());
  }
  if (got == 0) return ReadOutcome::EndOfInput;
  count = got;
  return ReadOutcome::Byte;
}

void DiscardTypedKeys(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (!IsConsoleInput(handle)) return;
  // Failing here leaves the keys, which costs only an early end of a wait.
  FlushConsoleInputBuffer(handle);
  pending.count = 0;
  pending.highSurrogate = 0;
}

void PauseMilliseconds(int ms) {
  Sleep(static_cast<DWORD>(ms));
}

}  // namespace tally
