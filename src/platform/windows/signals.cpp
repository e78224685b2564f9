// The console's control events (Ctrl-C, Ctrl-Break, the window closed, the
// user logging off) in the place of the terminating signals. The handler
// runs on a thread of its own: it takes the termination hold for good (the
// temporaries of unfinished replacements are then all still marked for
// deletion, which the system carries out as the process ends), gives the
// console back as the end of the run does (the bytes that the console
// prepared for it, then its input and output modes), and leaves the event to the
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

// One console handle to give back: the bytes first (none for the
// keyboard's), then the modes.
struct WatchedConsole {
  int fd = -1;
  TerminalModes modes;
  PreparedBytes giveBack;
};

// Written under the termination hold, read by the handler under it.
WatchedConsole screenConsole;
WatchedConsole keyboardConsole;

std::atomic<bool> catchingBreak{false};
std::atomic<bool> breakArrived{false};
HANDLE mainThread = nullptr;
bool installed = false;

// The one way a console is given back, by the handler and at the end of
// the run alike; nothing is left to do for one that refuses.
void GiveBack(const WatchedConsole& console) {
  if (console.fd == -1) return;
  (void)WriteAllBytes(console.fd, console.giveBack.view());
  RestoreModes(console.fd, console.modes);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  const bool breakKey = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (breakKey && catchingBreak.load()) {
    breakArrived.store(true);
    SetEvent(platform::BreakEvent());
    // A read of a redirected input blocked in the system ends too.
    CancelSynchronousIo(mainThread);
    return TRUE;
  }
  platform::HoldTerminationForGood();
  GiveBack(keyboardConsole);
  GiveBack(screenConsole);
  return FALSE;
}

}  // namespace

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;
  platform::MakeBreakEvent();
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

void WatchScreenTerminal(int fd, const TerminalModes& modes, const PreparedBytes& giveBack) {
  const platform::TerminationHold held;
  screenConsole = WatchedConsole{fd, modes, giveBack};
}

void WatchGiveBackBytes(const PreparedBytes& giveBack) {
  const platform::TerminationHold held;
  screenConsole.giveBack = giveBack;
}

void WatchKeyboardTerminal(int fd, const TerminalModes& modes) {
  const platform::TerminationHold held;
  keyboardConsole = WatchedConsole{fd, modes, PreparedBytes{}};
}

void ForgetTerminals() {
  const platform::TerminationHold held;
  screenConsole = WatchedConsole{};
  keyboardConsole = WatchedConsole{};
}

// The console has no stop that could part the screen's bytes.
bool WriteScreenBytes(int fd, std::string_view bytes) {
  return WriteAllBytes(fd, bytes);
}

void GiveBackScreenTerminal(int fd, const TerminalModes& modes, const PreparedBytes& giveBack) {
  GiveBack(WatchedConsole{fd, modes, giveBack});
  const platform::TerminationHold held;
  screenConsole = WatchedConsole{};
}

// A console is never stopped, and a change of its window's size leaves
// the cells of its buffer as they were.
bool TerminalDisturbed() {
  return false;
}

void StartCatchingBreak() {
  breakArrived.store(false);
  if (platform::BreakEvent() != nullptr) ResetEvent(platform::BreakEvent());
  catchingBreak.store(true);
}

void StopCatchingBreak() {
  catchingBreak.store(false);
}

bool BreakArrived() {
  return breakArrived.load();
}

}  // namespace tally
