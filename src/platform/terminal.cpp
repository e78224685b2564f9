#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

namespace tally {

static_assert(kStandardInput == STDIN_FILENO && kStandardOutput == STDOUT_FILENO);

bool IsTerminal(int fd) {
  return fd >= 0 && isatty(fd) == 1;
}

int OpenControllingTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;  // no controlling terminal: the screen is shown nowhere
  if (!IsTerminal(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

void CloseTerminal(int fd) {
  if (fd > 2) close(fd);
}

bool LocaleUsesCp437() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;  // unknown locale: UTF-8
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  return strcasecmp(codeset, "CP437") == 0 || strcasecmp(codeset, "IBM437") == 0 ||
         strcasecmp(codeset, "437") == 0;
}

// The termios record inside the opaque storage of TerminalModes.
struct TerminalModesAccess {
  static_assert(sizeof(termios) <= sizeof(TerminalModes::system_) &&
                alignof(termios) <= alignof(TerminalModes));

  static bool Saved(const TerminalModes& modes) { return modes.saved_; }
  static void Forget(TerminalModes& modes) { modes.saved_ = false; }
  static termios Record(const TerminalModes& modes) {
    termios record;
    std::memcpy(&record, modes.system_.data(), sizeof record);
    return record;
  }
  static void Keep(TerminalModes& modes, const termios& record) {
    std::memcpy(modes.system_.data(), &record, sizeof record);
    modes.saved_ = true;
  }
};

namespace {

using Access = TerminalModesAccess;

void ClearFlag(tcflag_t& flags, tcflag_t flag) {
  flags &= ~flag;
}

bool SetModes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool SaveTerminalModes(int fd, TerminalModes& modes) {
  if (Access::Saved(modes)) return true;
  termios record{};
  if (tcgetattr(fd, &record) != 0) return false;
  Access::Keep(modes, record);
  return true;
}

bool SilenceTerminal(int fd, TerminalModes& modes) {
  if (!SaveTerminalModes(fd, modes)) return false;
  termios quiet = Access::Record(modes);
  ClearFlag(quiet.c_lflag, ECHO);    // typed keys do not land on the screen
  ClearFlag(quiet.c_lflag, ECHONL);  // nor does a typed line end
  ClearFlag(quiet.c_oflag, OPOST);   // LF only moves down; the renderer sends CR itself
  return SetModes(fd, quiet);
}

bool EnterKeyMode(int fd, TerminalModes& previous) {
  Access::Forget(previous);
  if (!SaveTerminalModes(fd, previous)) return false;
  termios raw = Access::Record(previous);
  ClearFlag(raw.c_iflag, BRKINT);  // a break raises no SIGINT: the line editor sees keys only
  ClearFlag(raw.c_iflag, ICRNL);   // Enter arrives as the CR it sends
  ClearFlag(raw.c_iflag, INLCR);   // and a LF as a LF
  ClearFlag(raw.c_iflag, IGNCR);   // no CR is dropped
  ClearFlag(raw.c_iflag, ISTRIP);  // the eighth bit stays, for UTF-8 and code page 437
  ClearFlag(raw.c_iflag, IXON);    // Ctrl-S and Ctrl-Q do not stop and start the output
  ClearFlag(raw.c_lflag, ECHO);    // the line editor echoes on the screen model itself
  ClearFlag(raw.c_lflag, ECHONL);  // a typed line end included
  ClearFlag(raw.c_lflag, ICANON);  // each key is read as it is typed, not after Enter
  ClearFlag(raw.c_lflag, ISIG);    // Ctrl-C arrives as a key, to end the run as *Break*
  ClearFlag(raw.c_lflag, IEXTEN);  // Ctrl-V and Ctrl-O are keys too, not the terminal's
  raw.c_cflag |= CS8;              // eight bits a character
  raw.c_cc[VMIN] = 1;              // a read waits for at least one byte
  raw.c_cc[VTIME] = 0;             // with no timer of the terminal's: poll times the waits
  return SetModes(fd, raw);
}

void RestoreModes(int fd, const TerminalModes& modes) {
  if (!Access::Saved(modes)) return;
  // A terminal that refuses its own earlier modes has gone away; there is
  // nothing left to restore then.
  (void)SetModes(fd, Access::Record(modes));
}

bool ReadModesNow(int fd, TerminalModes& modes) {
  Access::Forget(modes);
  return SaveTerminalModes(fd, modes);
}

bool InTerminalForeground(int fd) {
  // A terminal that is not our controlling terminal has no foreground
  // for us to wait for: it counts as ours.
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

bool ReadTerminalSize(int fd, TerminalSize& size) {
  winsize cells{};
  if (ioctl(fd, TIOCGWINSZ, &cells) != 0 || cells.ws_row == 0 || cells.ws_col == 0) return false;
  size.rows = cells.ws_row;
  size.columns = cells.ws_col;
  return true;
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ReadOutcome ReadOneByte(int fd, int timeoutMs, unsigned char& byte) {
  pollfd ready{fd, POLLIN, 0};
  const int polled = poll(&ready, 1, timeoutMs);
  if (polled < 0) return errno == EINTR ? ReadOutcome::Interrupted : ReadOutcome::Failed;
  if (polled == 0) return ReadOutcome::Timeout;
  const ssize_t n = read(fd, &byte, 1);
  if (n == 1) return ReadOutcome::Byte;
  if (n == 0) return ReadOutcome::EndOfInput;
  if (errno == EINTR) return ReadOutcome::Interrupted;
  if (errno == EAGAIN) return ReadOutcome::Timeout;
  // A terminal that hangs up reports EIO: no more keys will come.
  return errno == EIO ? ReadOutcome::EndOfInput : ReadOutcome::Failed;
}

ReadOutcome ReadSomeBytes(int fd, char* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  while (true) {
    const ssize_t n = read(fd, buffer, size);
    if (n > 0) {
      count = static_cast<std::size_t>(n);
      return ReadOutcome::Byte;
    }
    if (n == 0) return ReadOutcome::EndOfInput;
    if (errno == EINTR) return ReadOutcome::Interrupted;
    if (errno != EAGAIN) return ReadOutcome::Failed;
    // A descriptor left non-blocking by whoever started us: wait for it.
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0 && errno == EINTR) return ReadOutcome::Interrupted;
  }
}

void DiscardTypedKeys(int fd) {
  // Only a terminal has typed keys to discard; failing here leaves them,
  // which costs nothing but an early end of the wait.
  if (IsTerminal(fd)) (void)tcflush(fd, TCIFLUSH);
}

void PauseMilliseconds(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace tally
