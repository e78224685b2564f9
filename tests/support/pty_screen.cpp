#include "support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/monotonic_clock.h"

extern char** environ;

namespace tally::testing {
namespace {

std::vector<std::string> ChildEnvironment(const std::string& locale) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LANG=", 0) == 0 || entry.rfind("LC_", 0) == 0 ||
        entry.rfind("TERM=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("LANG=" + locale);
  env.push_back("LC_ALL=" + locale);
  env.push_back("TERM=xterm");
  return env;
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& arguments, const std::string& directory,
                       const PtyOptions& options) {
  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  if (options.redirectInput && pipe2(inputPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.redirectOutput && pipe2(outputPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> env = ChildEnvironment(options.locale);
  std::vector<std::string> args = {TALLYCNF_BINARY};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  screen_.Feed(options.shownBefore);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (options.redirectInput) dup2(inputPipe[0], STDIN_FILENO);
    if (options.redirectOutput) dup2(outputPipe[1], STDOUT_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (options.redirectInput) {
    close(inputPipe[0]);
    const std::string& text = options.input;
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(inputPipe[1], text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    if (options.keepInputOpen) {
      inputPipe_ = inputPipe[1];
    } else {
      close(inputPipe[1]);
    }
  }
  if (options.redirectOutput) {
    close(outputPipe[1]);
    outputPipe_ = outputPipe[0];
  }
}

PtyProgram::~PtyProgram() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
  if (outputPipe_ >= 0) close(outputPipe_);
  if (inputPipe_ >= 0) close(inputPipe_);
}

void PtyProgram::SendKeys(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("writing keys failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

termios PtyProgram::Modes() const {
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) throw std::runtime_error("tcgetattr failed");
  return modes;
}

void PtyProgram::SendSignal(int signalNumber) {
  kill(pid_, signalNumber);
}

void PtyProgram::Pump(int ms) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {outputPipe_, POLLIN, 0}};
  if (poll(fds, 2, ms) <= 0) return;
  char buffer[8192];
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      terminalBytes_.append(buffer, static_cast<std::size_t>(n));
      screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  if (outputPipe_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
    const ssize_t n = read(outputPipe_, buffer, sizeof buffer);
    if (n > 0) {
      standardOutput_.append(buffer, static_cast<std::size_t>(n));
    } else {
      close(outputPipe_);
      outputPipe_ = -1;
    }
  }
}

bool PtyProgram::Reap(bool wait) {
  if (exited_) return true;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (done != pid_) return false;
  exited_ = true;
  if (WIFEXITED(status)) exitStatus_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
  return true;
}

bool PtyProgram::WaitForText(int row, int column, std::string_view text, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  while (true) {
    const std::string shown = screen_.Text(row, column, 80);
    if (shown.compare(0, text.size(), text) == 0) return true;
    const long long left = deadline - NowMs();
    if (left <= 0) return false;
    if (Reap(false)) {
      Pump(0);
      const std::string after = screen_.Text(row, column, 80);
      return after.compare(0, text.size(), text) == 0;
    }
    Pump(static_cast<int>(left < 50 ? left : 50));
  }
}

bool PtyProgram::StillRunningAfter(int ms) {
  const long long deadline = NowMs() + ms;
  while (NowMs() < deadline) {
    if (Reap(false)) return false;
    Pump(20);
  }
  return !Reap(false);
}

int PtyProgram::WaitForExit(int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  while (!Reap(false)) {
    if (NowMs() >= deadline) {
      kill(pid_, SIGKILL);
      Reap(true);
      return -1;
    }
    Pump(20);
  }
  // What the program wrote before it ended is still in the terminal.
  for (int i = 0; i < 100; ++i) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {outputPipe_, POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) break;
    Pump(0);
  }
  return signal_ != 0 ? -1 : exitStatus_;
}

}  // namespace tally::testing
