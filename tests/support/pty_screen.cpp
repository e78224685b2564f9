/*
 * Forks the program onto a new pseudo-terminal, keeps the master side and plays the person at the
 * keyboard. Output moves only while a waiting method runs: these alternate Pump, which reads the
 * terminal into the emulator and the byte log, with Reap, which notes the end of the child.
 * Between such calls the screen stands still, whatever the program has written. Signals go to
 * program_, while waiting and killing use pid_; the two differ only when the program runs as a
 * job.
 */
#include "support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

#include "support/child_signals.h"
#include "support/monotonic_clock.h"

extern char** environ;

namespace tally::testing {
namespace {

// Copies this process's environment without its locale and terminal settings, then adds the test's
// own. Dropping the old entries first avoids two entries of one name. LANGUAGE is kept, since the
// prefix compared is "LANG=" with its equals sign.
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

// In the child that leads the terminal's session: starts the program as a
// job (a process group of its own, given the terminal's foreground), tells
// the test its process id through pidOut, and ends as the job ends.
[[noreturn]] void RunAsJob(char** argv, char** envp, int pidOut) {
  const pid_t job = fork();
  if (job < 0) _exit(127);
  if (job == 0) {
    // Both sides of the fork call setpgid, so the group exists whichever runs first. Here it must
    // exist before the terminal's foreground is given to it.
    setpgid(0, 0);
    // Taking the foreground from the session's leader raises SIGTTOU
    // unless it is ignored; the program starts with it at its default.
    signal(SIGTTOU, SIG_IGN);
    // Standard error is used because the other two streams may be pipes; this one is still the
    // terminal.
    tcsetpgrp(STDERR_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  // May fail once the job has called execve, which does no harm: the job has made its group by
  // then.
  setpgid(job, job);
  (void)!write(pidOut, &job, sizeof job);
  close(pidOut);
  int status = 0;
  // Stops are not reported without WUNTRACED, so a stopped job keeps this process waiting until it
  // really ends.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    // Dies of the job's own signal, so that the test's waitpid sees the same ending as without the
    // process in between. If the signal does not end this process, the exit below gives 127.
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& arguments, const std::string& directory,
                       const PtyOptions& options)
    : screen_(options.rows, options.columns) {
  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  int jobPipe[2] = {-1, -1};
  // Close-on-exec keeps spare pipe ends out of the program. If it held the writing end of its own
  // input, it would never see end of input. The copies made by dup2 do not inherit the flag.
  if (options.asJob && pipe2(jobPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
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
  // These pointers lead into the strings of args, so args must not change or go away before
  // execve. The same holds for env below.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  screen_.Feed(options.shownBefore);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // The child gets a session of its own with the terminal as its controlling terminal and as all
  // three standard streams. The size is set before the program can ask for it.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // Only after forkpty, which has just put the terminal on these descriptors.
    if (options.redirectInput) dup2(inputPipe[0], STDIN_FILENO);
    if (options.redirectOutput) dup2(outputPipe[1], STDOUT_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    UseDefaultSignals();
    // After the defaults, which would undo it. An ignored signal stays ignored across execve.
    for (const int s : options.ignoredSignals) signal(s, SIG_IGN);
    if (options.asJob) RunAsJob(argv.data(), envp.data(), jobPipe[1]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  program_ = pid_;
  if (options.asJob) {
    // With this copy of the writing end closed, the read below meets end of file if no process id
    // is ever sent, instead of waiting for good.
    close(jobPipe[1]);
    pid_t job = -1;
    const bool told = read(jobPipe[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job);
    close(jobPipe[0]);
    if (!told) throw std::runtime_error("the job did not start");
    program_ = job;
  }
  if (options.redirectInput) {
    close(inputPipe[0]);
    const std::string& text = options.input;
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(inputPipe[1], text.data() + written, text.size() - written);
      // Input the program no longer takes is dropped.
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
    // Only the program's side may hold the writing end, or Pump would never see the end of the
    // output.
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

// A write may take only part of the keys: if 2 bytes of "abc" are taken, the next round sends "c".
void PtyProgram::SendKeys(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("writing keys failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The master stays open after the program ends, so the modes can still be read then.
termios PtyProgram::Modes() const {
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) throw std::runtime_error("tcgetattr failed");
  return modes;
}

void PtyProgram::SendSignal(int signalNumber) {
  kill(program_, signalNumber);
}

// The kernel sends SIGWINCH to the terminal's foreground group. Output not yet pumped is drawn by
// the emulator at the new size.
void PtyProgram::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
  screen_.Resize(rows, columns);
}

bool PtyProgram::WaitUntilStopped(int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  while (NowMs() < deadline) {
    // The state follows the command name in parentheses: T when stopped.
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The last parenthesis, since the name may contain some itself. In "12 (tallycnf) T 1" the
    // state stands two places after it.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'T') {
      TakeWhatIsLeft();  // what it wrote before it stopped
      return true;
    }
    if (Reap(false)) return false;
    Pump(20);
  }
  return false;
}

void PtyProgram::Pump(int ms) {
  // poll skips a negative descriptor, so outputPipe_ may be -1 here.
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
      // End of file: left in the set, the pipe would make each later poll return at once.
      close(outputPipe_);
      outputPipe_ = -1;
    }
  }
}

void PtyProgram::TakeWhatIsLeft() {
  // The limit ends the loop after the program is gone: a hung-up terminal stays ready for ever, so
  // poll would not report zero.
  for (int i = 0; i < 100; ++i) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {outputPipe_, POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) break;
    Pump(0);
  }
}

// True once the child has ended, and from then on without a further waitpid, which would fail for
// a child already collected. False means it has not been seen to end; a stop does not count.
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

// The screen is looked at before the clock, so text already shown gives true even with a timeout
// of 0. Only the beginning is compared; more may follow on the row.
bool PtyProgram::WaitForText(int row, int column, std::string_view text, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  while (true) {
    const std::string shown = screen_.Text(row, column, 80);
    if (shown.compare(0, text.size(), text) == 0) return true;
    const long long left = deadline - NowMs();
    if (left <= 0) return false;
    // No more output can come from an ended program, so one last read and comparison decide.
    if (Reap(false)) {
      Pump(0);
      const std::string after = screen_.Text(row, column, 80);
      return after.compare(0, text.size(), text) == 0;
    }
    // Slices of at most 50 ms, so that an early end is noticed long before the deadline.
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
      // The forced end is collected as well, so TerminatingSignal() gives SIGKILL after a timeout.
      kill(pid_, SIGKILL);
      Reap(true);
      return -1;
    }
    // Reading goes on during the wait: a program blocked on a full terminal could not end.
    Pump(20);
  }
  // What the program wrote before it ended is still in the terminal.
  TakeWhatIsLeft();
  return signal_ != 0 ? -1 : exitStatus_;
}

}  // namespace tally::testing
