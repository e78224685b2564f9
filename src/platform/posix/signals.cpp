#include "platform/signals.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/critical_step.h"
#include "platform/posix/termination_signals.h"
#include "platform/replacement_batch.h"

namespace tally {
namespace {

// The signals that end the run through OnTerminatingSignal, and that every
// hold blocks.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// The signal that stops the run through OnStopSignal.
constexpr int kStopSignal = SIGTSTP;
// The signals that only note that the terminal may show something else now.
constexpr int kDisturbingSignals[] = {SIGCONT, SIGWINCH};

// The state that the handler reads. The program changes the terminals
// with the signals held, and a temporary's record with them held or in an
// order the handler can follow; the flags are single sig_atomic_t stores.

// One terminal to give back: the bytes first (none for the keyboard's),
// then the modes.
struct WatchedTerminal {
  int fd = -1;
  TerminalModes modes;
  PreparedBytes giveBack;
};

WatchedTerminal screenTerminal;
WatchedTerminal keyboardTerminal;
volatile sig_atomic_t catchingBreak = 0;
volatile sig_atomic_t breakArrived = 0;
// Set by the handlers, taken by TerminalDisturbed.
std::atomic<int> terminalDisturbed{0};
static_assert(std::atomic<int>::is_always_lock_free, "a handler sets it");
bool installed = false;  // only the program reads this one
// Critical steps open now, the outermost holding the signals; only the
// program reads this one.
int stepsOpen = 0;

// The temporary files not yet renamed into place: a whole batch of
// replacements, and one replacement beside it (the settings), with room to
// spare. Each is a name in a directory that the run holds open.
struct TemporarySlot {
  int directoryFd;
  char leaf[NAME_MAX + 1];
  volatile sig_atomic_t inUse;
};
constexpr int kTemporarySlots = 2 * static_cast<int>(ReplacementBatch::kPairs) + 8;
TemporarySlot temporaries[kTemporarySlots];

// The one way a terminal is given back, by the handlers and at the end of
// the run alike. Only write() and tcsetattr(), which are async-signal-safe;
// nothing is left to do for a terminal that refuses them.
void GiveBack(const WatchedTerminal& terminal) {
  if (terminal.fd < 0) return;
  (void)WriteAllBytes(terminal.fd, terminal.giveBack.view());
  RestoreModes(terminal.fd, terminal.modes);
}

sigset_t SetOf(std::span<const int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : signals) sigaddset(&set, s);
  return set;
}

// The signals whose handlers read the records of the terminals.
sigset_t RecordReaders() {
  sigset_t set = SetOf(kSignals);
  sigaddset(&set, kStopSignal);
  return set;
}

// Blocks a set of signals for as long as it lives.
class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& held) { (void)sigprocmask(SIG_BLOCK, &held, &previous_); }
  ~SignalsHeld() { (void)sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Only a stop is held off while the screen's bytes are written.
constexpr int kStopOnly[] = {kStopSignal};

void OnTerminatingSignal(int signalNumber) {
  const int savedErrno = errno;
  if (signalNumber == SIGINT && catchingBreak != 0) {
    breakArrived = 1;
    errno = savedErrno;
    return;
  }
  RemovePendingTemporaryFiles();
  // The screen's bytes go while its output processing is still off.
  GiveBack(screenTerminal);
  GiveBack(keyboardTerminal);
  // Die of the same signal: it is blocked while we are here and is
  // delivered, now with its default action, as the handler returns.
  (void)signal(signalNumber, SIG_DFL);
  (void)raise(signalNumber);
  errno = savedErrno;
}

// Stops the process with the signal's default action; returns once it has
// been continued.
void StopWithDefaultAction(int signalNumber) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction ours {};
  (void)sigaction(signalNumber, &standard, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigset_t before;
  (void)sigprocmask(SIG_UNBLOCK, &only, &before);
  // The process stops here. A process group that no shell watches (an
  // orphaned one) is not stopped by the system, and goes straight on.
  (void)raise(signalNumber);
  (void)sigprocmask(SIG_SETMASK, &before, nullptr);
  (void)sigaction(signalNumber, &ours, nullptr);
}

// A terminal is given back for a stop only while we hold its foreground;
// a process stopped in the background leaves the shell's terminal alone.
bool HoldsForStop(const WatchedTerminal& terminal, TerminalModes& modesNow) {
  return terminal.fd >= 0 && InTerminalForeground(terminal.fd) &&
         ReadModesNow(terminal.fd, modesNow);
}

void OnStopSignal(int signalNumber) {
  const int savedErrno = errno;
  // Both terminals' modes are read before either is given back: they are
  // usually one terminal.
  TerminalModes keyboardModes;
  TerminalModes screenModes;
  const bool keyboardHeld = HoldsForStop(keyboardTerminal, keyboardModes);
  const bool screenHeld = HoldsForStop(screenTerminal, screenModes);
  if (screenHeld) GiveBack(screenTerminal);
  if (keyboardHeld) GiveBack(keyboardTerminal);
  StopWithDefaultAction(signalNumber);
  // Continued. Resumed in the background, setting the modes stops the
  // process again (SIGTTOU) until the shell brings it to the foreground.
  if (screenHeld) RestoreModes(screenTerminal.fd, screenModes);
  if (keyboardHeld) RestoreModes(keyboardTerminal.fd, keyboardModes);
  terminalDisturbed.store(1);
  errno = savedErrno;
}

void OnDisturbingSignal(int) {
  terminalDisturbed.store(1);
}

bool IgnoredByParent(int signalNumber) {
  struct sigaction previous {};
  return sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

}  // namespace

namespace platform {

// The signals are held for the step, and let go at its end only where they
// were not held already before it: a step within a step changes nothing,
// and costs no call.
CriticalStep::CriticalStep() {
  if (stepsOpen++ > 0) return;
  const sigset_t held = SetOf(kSignals);
  sigset_t previous;
  (void)sigprocmask(SIG_BLOCK, &held, &previous);
  for (const int s : kSignals) {
    if (sigismember(&previous, s) == 1) heldBefore_ |= std::uint64_t{1} << s;
  }
}

CriticalStep::~CriticalStep() {
  if (--stepsOpen > 0) return;
  sigset_t release;
  sigemptyset(&release);
  for (const int s : kSignals) {
    if ((heldBefore_ & (std::uint64_t{1} << s)) == 0) sigaddset(&release, s);
  }
  (void)sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

bool RegisterTemporaryFile(int directoryFd, const std::string& leaf) {
  if (leaf.size() > NAME_MAX) return false;
  for (TemporarySlot& slot : temporaries) {
    if (slot.inUse) continue;
    slot.directoryFd = directoryFd;
    std::memcpy(slot.leaf, leaf.c_str(), leaf.size() + 1);
    // The path is complete before a handler can see the slot as in use.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.inUse = 1;
    return true;
  }
  return false;
}

void UnregisterTemporaryFile(int directoryFd, const std::string& leaf) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.inUse && slot.directoryFd == directoryFd && leaf == slot.leaf) {
      slot.inUse = 0;
      return;
    }
  }
}

}  // namespace platform

void RemovePendingTemporaryFiles() {
  // Only unlinkat(), which is async-signal-safe; a failure leaves nothing
  // to do.
  for (TemporarySlot& slot : temporaries) {
    if (slot.inUse) {
      unlinkat(slot.directoryFd, slot.leaf, 0);
      slot.inUse = 0;
    }
  }
}

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;
  // No SA_RESTART for any of them: a blocked read returns, so that the
  // dialogue sees the break, or draws the screen again after a stop.
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = 0;
  for (const int s : kSignals) {
    // A signal the parent told us to ignore (nohup, &) stays ignored.
    if (!IgnoredByParent(s)) (void)sigaction(s, &action, nullptr);
  }
  // A terminating signal that comes while we are stopped waits until the
  // terminal has been taken again, and then gives it back.
  action.sa_handler = OnStopSignal;
  if (!IgnoredByParent(kStopSignal)) (void)sigaction(kStopSignal, &action, nullptr);
  action.sa_handler = OnDisturbingSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : kDisturbingSignals) (void)sigaction(s, &action, nullptr);
}

void WatchScreenTerminal(int fd, const TerminalModes& modes, const PreparedBytes& giveBack) {
  const SignalsHeld held(RecordReaders());
  screenTerminal = WatchedTerminal{fd, modes, giveBack};
}

void WatchGiveBackBytes(const PreparedBytes& giveBack) {
  const SignalsHeld held(RecordReaders());
  screenTerminal.giveBack = giveBack;
}

void WatchKeyboardTerminal(int fd, const TerminalModes& modes) {
  const SignalsHeld held(RecordReaders());
  keyboardTerminal = WatchedTerminal{fd, modes, PreparedBytes{}};
}

void ForgetTerminals() {
  const SignalsHeld held(RecordReaders());
  screenTerminal = WatchedTerminal{};
  keyboardTerminal = WatchedTerminal{};
}

bool WriteScreenBytes(int fd, std::string_view bytes) {
  const SignalsHeld held(SetOf(kStopOnly));
  return WriteAllBytes(fd, bytes);
}

void GiveBackScreenTerminal(int fd, const TerminalModes& modes, const PreparedBytes& giveBack) {
  const SignalsHeld held(SetOf(kStopOnly));
  GiveBack(WatchedTerminal{fd, modes, giveBack});
  const SignalsHeld records(RecordReaders());
  screenTerminal = WatchedTerminal{};
}

bool TerminalDisturbed() {
  return terminalDisturbed.exchange(0) != 0;
}

void StartCatchingBreak() {
  breakArrived = 0;
  catchingBreak = 1;
}

void StopCatchingBreak() {
  catchingBreak = 0;
}

bool BreakArrived() {
  return breakArrived != 0;
}

}  // namespace tally
