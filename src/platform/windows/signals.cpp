// The console's control events (Ctrl-C, Ctrl-Break, the window closed, the
// user logging off) in the place of the terminating signals. The handler
// runs on a thread of its own: it takes the termination hold for good (the
// temporaries of unfinished replacements are then all still marked for
// deletion, which the system carries out as the process ends), gives the
// console its input and output modes back, and leaves the event to the
// system's own handler, which ends the process as Ctrl-C does
// (STATUS_CONTROL_C_EXIT).
// While a line is read, Ctrl-C and Ctrl-Break instead end the read as the
// interrupt key does.
#include "platform/signals.h"

#include <atomic>

#include "platform/windows/break_event.h"
#include "platform/windows/termination_hold.h"
#include "platform/windows/windows_system.h"

namespace tally {
namespace {

struct WatchedConsole {
  int fd = -1;
  TerminalModes modes;
};

// Written under the termination hold, read by the handler under it.
WatchedConsole screenConsole;
WatchedConsole keyboardConsole;

std::atomic<bool> catchingBreak{false};
std::atomic<bool> breakArrived{false};
HANDLE breakEvent = nullptr;
HANDLE mainThread = nullptr;
bool installed = false;

void GiveBack(const WatchedConsole& console) {
  if (console.fd != -1) RestoreModes(console.fd, console.modes);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  const bool breakKey = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (breakKey && catchingBreak.load()) {
    breakArrived.store(true);
    SetEvent(breakEvent);
    // A read of a redirected input blocked in the system ends too.
    CancelSynchronousIo(mainThread);
    return TRUE;
  }
  platform::HoldTerminationForGood();
  GiveBack(keyboardConsole);
  GiveBack(screenConsole);
  return FALSE;
}

int AppendNumber(char* out, int n) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < 8);
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

int AppendText(char* out, const char* text) {
  int n = 0;
  while (text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  return n;
}

}  // namespace

namespace platform {

HANDLE BreakEvent() {
  return breakEvent;
}

}  // namespace platform

void InstallTerminationHandlers() {
  if (installed) return;
  installed = true;
  // Auto-reset: one wait sees each break once.
  breakEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  // Without a handler (no event, no thread) Ctrl-C would end the process
  // with files left; a failure here leaves the system's default.
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// Every temporary not yet renamed into place is marked for deletion, which
// the system carries out when its handle closes, at the latest as the
// process ends: none is left to remove by name.
void RemovePendingTemporaryFiles() {}

void WatchScreenTerminal(int fd, const TerminalModes& modes, bool) {
  const platform::TerminationHold held;
  screenConsole = WatchedConsole{fd, modes};
}

void WatchKeyboardTerminal(int fd, const TerminalModes& modes) {
  const platform::TerminationHold held;
  keyboardConsole = WatchedConsole{fd, modes};
}

// The console's cursor is placed with every refresh already.
void WatchCursor(int, int) {}

void ForgetTerminals() {
  const platform::TerminationHold held;
  screenConsole = WatchedConsole{};
  keyboardConsole = WatchedConsole{};
}

int RestoreSequence(char* buffer, int row, int column) {
  int n = 0;
  n += AppendText(buffer + n, "\x1b[r\x1b[");
  n += AppendNumber(buffer + n, row);
  buffer[n++] = ';';
  n += AppendNumber(buffer + n, column);
  n += AppendText(buffer + n, "H\x1b[0m\x1b[?7h");
  return n;
}

void CatchBreak(bool on) {
  if (on) {
    breakArrived.store(false);
    if (breakEvent != nullptr) ResetEvent(breakEvent);
  }
  catchingBreak.store(on);
}

bool BreakArrived() {
  return breakArrived.load();
}

}  // namespace tally
