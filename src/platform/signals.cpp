#include "platform/signals.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/termination_signals.h"

namespace tally {
namespace {

// The signals that end the run through OnTerminatingSignal, and that every
// hold blocks.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The state that the handler reads. The program changes the terminals
// with the signals held, and a temporary's record with them held or in an
// order the handler can follow; the flags are single sig_atomic_t stores.

// One terminal to give back.
struct WatchedTerminal {
  int fd = -1;
  TerminalModes modes;
  bool drawn = false;
};

WatchedTerminal screenTerminal;
WatchedTerminal keyboardTerminal;
volatile sig_atomic_t watchedCursor = 1 * 100 + 1;  // row * 100 + column
volatile sig_atomic_t catchingBreak = 0;
volatile sig_atomic_t breakArrived = 0;
bool installed = false;  // only the program reads this one

// The temporary files not yet renamed into place. At most two are written
// at a time; the table leaves room to spare.
struct TemporarySlot {
  char path[PATH_MAX];
  volatile sig_atomic_t inUse;
};
constexpr int kTemporarySlots = 8;
TemporarySlot temporaries[kTemporarySlots];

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

void GiveBack(const WatchedTerminal& terminal) {
  if (terminal.fd < 0) return;
  if (terminal.drawn) {
    char bytes[48];
    const int cursor = watchedCursor;
    const int length = RestoreSequence(bytes, cursor / 100, cursor % 100);
    const char* p = bytes;
    int left = length;
    while (left > 0) {
      const ssize_t n = write(terminal.fd, p, static_cast<size_t>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= static_cast<int>(n);
    }
  }
  RestoreModes(terminal.fd, terminal.modes);
}

void OnTerminatingSignal(int signalNumber) {
  const int savedErrno = errno;
  if (signalNumber == SIGINT && catchingBreak != 0) {
    breakArrived = 1;
    errno = savedErrno;
    return;
  }
  RemovePendingTemporaryFiles();
  GiveBack(keyboardTerminal);
  GiveBack(screenTerminal);
  // Die of the same signal: it is blocked while we are here and is
  // delivered, now with its default action, as the handler returns.
  (void)signal(signalNumber, SIG_DFL);
  (void)raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

namespace platform {

TerminationSignalsHeld::TerminationSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int s : kSignals) sigaddset(&held, s);
  (void)sigprocmask(SIG_BLOCK, &held, &previous_);
}

TerminationSignalsHeld::~TerminationSignalsHeld() {
  (void)sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

bool RegisterTemporaryFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  for (TemporarySlot& slot : temporaries) {
    if (slot.inUse) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    // The path is complete before a handler can see the slot as in use.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.inUse = 1;
    return true;
  }
  return false;
}

void UnregisterTemporaryFile(const std::string& path) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.inUse && path == slot.path) {
      slot.inUse = 0;
      return;
    }
  }
}

}  // namespace platform

void RemovePendingTemporaryFiles() {
  // Only unlink(), which is async-signal-safe; a failure leaves nothing to do.
  for (TemporarySlot& slot : temporaries) {
    if (slot.inUse) {
      unlink(slot.path);
      slot.inUse = 0;
    }
  }
}

void InstallTerminationHandlers() {
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns on SIGINT
  for (const int s : kSignals) {
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;  // a signal the parent told us to ignore (nohup, &) stays ignored
    }
    (void)sigaction(s, &action, nullptr);
  }
}

void WatchScreenTerminal(int fd, const TerminalModes& modes, bool drawn) {
  const platform::TerminationSignalsHeld held;
  screenTerminal.fd = fd;
  screenTerminal.modes = modes;
  screenTerminal.drawn = drawn;
}

void WatchKeyboardTerminal(int fd, const TerminalModes& modes) {
  const platform::TerminationSignalsHeld held;
  keyboardTerminal.fd = fd;
  keyboardTerminal.modes = modes;
  keyboardTerminal.drawn = false;
}

void WatchCursor(int row, int column) {
  watchedCursor = row * 100 + column;
}

void ForgetTerminals() {
  const platform::TerminationSignalsHeld held;
  screenTerminal = WatchedTerminal{};
  keyboardTerminal = WatchedTerminal{};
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
  if (on) breakArrived = 0;
  catchingBreak = on ? 1 : 0;
}

bool BreakArrived() {
  return breakArrived != 0;
}

}  // namespace tally
