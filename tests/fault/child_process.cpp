/*
 * Runs the program under test as a child over three pipes and gathers what it prints while a test
 * steers it. The constructor forks and starts it. The waiting methods then loop over Collect,
 * which moves bytes from the pipes into result_, until their condition holds or a deadline passes.
 * Finish ends the conversation by closing the input, draining both outputs and reaping the child;
 * a descriptor or pid of -1 marks what is already closed or reaped.
 */
#include "fault/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/child_signals.h"
#include "support/monotonic_clock.h"

extern char** environ;

namespace tally::testing {
namespace {

// Resetting to -1 makes a second call harmless, and poll skips a negative descriptor.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& directory,
                           const std::vector<std::string>& environment) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from inheriting the write end of its own input, which would hide
  // the end of input from it. The copies dup2 makes on 0, 1 and 2 lose the flag and survive
  // execve.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> strings;
  strings.push_back(TALLYCNF_BINARY);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into strings, which must not change from here on.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name(*e, eq == nullptr ? std::strlen(*e) : static_cast<std::size_t>(eq - *e));
    bool replaced = false;
    for (const std::string& extra : environment) {
      // Comparing with the "=" included keeps longer names apart: an inherited TALLY_SIGNAL is not
      // replaced by an extra TALLY_SIGNAL_AT=3.
      if (extra.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) envStrings.emplace_back(*e);
  }
  envStrings.insert(envStrings.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // Set for the whole test process: writing to a child that has ended then returns an error
  // instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();  // no controlling terminal: nothing is drawn anywhere
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(directory.c_str()) != 0) _exit(127);
    // The test's own signal settings are not the program's.
    UseDefaultSignals();
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; _exit skips the exit handlers and buffered output copied
    // from the test.
    _exit(127);
  }
  // While the test held its own copies of the write ends, the outputs would never report their
  // end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  output_ = out[0];
  errors_ = err[0];
}

// Kills and reaps a child that Finish has not already reaped, so a test that leaves early leaves
// no process behind.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseIfOpen(input_);
  CloseIfOpen(output_);
  CloseIfOpen(errors_);
}

// Loops because a pipe may take only part of the bytes; after CloseInput it does nothing.
void ChildProcess::WriteInput(const std::string& bytes) {
  std::size_t written = 0;
  while (input_ >= 0 && written < bytes.size()) {
    const ssize_t n = write(input_, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;  // the child is gone
    written += static_cast<std::size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  CloseIfOpen(input_);
}

// Reads at most 4096 bytes from each ready stream, so callers repeat it; a stream that ends is
// closed and marked -1.
void ChildProcess::Collect(int waitMs) {
  pollfd fds[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
  if (poll(fds, 2, waitMs) <= 0) return;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    int& fd = i == 0 ? output_ : errors_;
    if (n <= 0) {
      CloseIfOpen(fd);
    } else {
      (i == 0 ? result_.output : result_.errors).append(buffer, static_cast<std::size_t>(n));
    }
  }
}

// Searches everything collected so far, so text that came earlier matches at once and text split
// between two reads is still found.
bool ChildProcess::WaitForOutput(const std::string& text, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  while (result_.output.find(text) == std::string::npos) {
    const long long left = deadline - NowMs();
    if (left <= 0 || (output_ < 0 && errors_ < 0)) return false;
    Collect(static_cast<int>(left));
  }
  return true;
}

bool ChildProcess::WaitUntilReadingInput(int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  const std::string path = "/proc/" + std::to_string(pid_) + "/syscall";
  while (NowMs() < deadline) {
    // The system call it is blocked in, with its arguments: read (0) on
    // descriptor 0.
    std::ifstream in(path);
    std::string number, firstArgument;
    in >> number >> firstArgument;
    if (number == "0" && firstArgument == "0x0") return true;
    // Serves as the pause between looks, and keeps the child from blocking on a full output pipe.
    Collect(10);
  }
  return false;
}

bool ChildProcess::WaitUntilStopped(int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  const std::string path = "/proc/" + std::to_string(pid_) + "/stat";
  while (NowMs() < deadline) {
    // The state is the field after the command's name in parentheses.
    std::ifstream in(path);
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last parenthesis is taken because the name may contain one itself: in "42 (a) b) T 1"
    // the state is two characters after the second.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') {
      return true;
    }
    Collect(10);
  }
  return false;
}

void ChildProcess::SendSignal(int signal) {
  // After Finish pid_ is -1, which kill would take as every process it may signal.
  if (pid_ > 0) kill(pid_, signal);
}

// The outputs are drained before waitpid, since a child blocked on a full pipe would never exit.
ProgramResult ChildProcess::Finish(int timeoutSeconds) {
  CloseInput();
  const long long deadline = NowMs() + timeoutSeconds * 1000LL;
  while (output_ >= 0 || errors_ >= 0) {
    const long long left = deadline - NowMs();
    if (left <= 0) {
      kill(pid_, SIGKILL);
      break;
    }
    Collect(static_cast<int>(left));
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  // The pid may be reused once reaped, so the destructor and SendSignal must no longer see it.
  pid_ = -1;
  if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

ProgramResult RunWithEnvironment(const std::vector<std::string>& arguments,
                                 const std::string& directory, const std::string& input,
                                 const std::vector<std::string>& environment, int timeoutSeconds) {
  ChildProcess child(arguments, directory, environment);
  child.WriteInput(input);
  return child.Finish(timeoutSeconds);
}

}  // namespace tally::testing
