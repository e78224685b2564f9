#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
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

namespace {

bool SetModes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool SaveTerminalModes(int fd, TerminalModes& modes) {
  if (modes.saved) return true;
  if (tcgetattr(fd, &modes.original) != 0) return false;
  modes.saved = true;
  return true;
}

bool SilenceTerminal(int fd, TerminalModes& modes) {
  if (!SaveTerminalModes(fd, modes)) return false;
  termios quiet = modes.original;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  quiet.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  return SetModes(fd, quiet);
}

bool EnterKeyMode(int fd, TerminalModes& previous) {
  previous.saved = false;
  if (!SaveTerminalModes(fd, previous)) return false;
  termios raw = previous.original;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return SetModes(fd, raw);
}

void RestoreModes(int fd, const TerminalModes& modes) {
  if (!modes.saved) return;
  // A terminal that refuses its own earlier modes has gone away; there is
  // nothing left to restore then.
  (void)SetModes(fd, modes.original);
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
