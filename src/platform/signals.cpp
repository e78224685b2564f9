#include "platform/signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "platform/temporary_files.h"

namespace tally {
namespace {

// One terminal to give back. Written by the program with the signals
// blocked, read by the handler.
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
bool installed = false;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Blocks the handled signals while the watched terminals change.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigemptyset(&all);
    for (const int s : kSignals) sigaddset(&all, s);
    (void)sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { (void)sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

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
  SignalsHeld held;
  screenTerminal.fd = fd;
  screenTerminal.modes = modes;
  screenTerminal.drawn = drawn;
}

void WatchKeyboardTerminal(int fd, const TerminalModes& modes) {
  SignalsHeld held;
  keyboardTerminal.fd = fd;
  keyboardTerminal.modes = modes;
  keyboardTerminal.drawn = false;
}

void WatchCursor(int row, int column) {
  watchedCursor = row * 100 + column;
}

void ForgetTerminals() {
  SignalsHeld held;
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
