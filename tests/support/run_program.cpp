/*
 * Runs a command to its end without a terminal, with pipes on its three standard streams, and
 * returns its output, errors and way of ending. The public functions only build the command line
 * and pass it to Run, which forks, then serves the pipes in one poll loop until both output
 * streams close or the time is up, and collects the child last. A variable set through
 * ScopedVariable reaches the commands started while it lives, as they inherit this process's
 * environment.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/child_signals.h"
#include "support/monotonic_clock.h"

namespace tally::testing {

ScopedVariable::ScopedVariable(const std::string& name, const std::string& value) : name_(name) {
  // Copied before setenv, which may overwrite the text getenv points to. A variable that was not
  // set leaves previous_ empty, so the destructor removes it rather than setting it to an empty
  // value.
  if (const char* old = std::getenv(name.c_str())) previous_ = old;
  if (setenv(name.c_str(), value.c_str(), 1) != 0) throw std::runtime_error("setenv failed");
}

// Objects for the same name must go in reverse order of their making, as nested scopes do, or an
// inner value comes back.
ScopedVariable::~ScopedVariable() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

namespace {

enum class OutputReader { Test, Gone };

ProgramResult Run(const std::vector<std::string>& command, const std::string& directory,
                  const std::string& input, int timeoutSeconds, long long memoryLimitBytes,
                  OutputReader outputReader = OutputReader::Test) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the spare ends out of the program; the copies dup2 puts on 0, 1 and 2 stay
  // open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Closed before the program exists, so that its very first write finds
  // no reader.
  if (outputReader == OutputReader::Gone) close(out[0]);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();  // no controlling terminal: nothing is drawn anywhere
    // As a shell starts it, not with the SIGPIPE this test process ignores.
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(directory.c_str()) != 0) _exit(127);
    UseDefaultSignals();
    // The limit on address space carries over to the program through exec. Zero means no limit.
    if (memoryLimitBytes > 0) {
      const rlimit limit{static_cast<rlim_t>(memoryLimitBytes),
                         static_cast<rlim_t>(memoryLimitBytes)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    std::vector<char*> argv;
    std::vector<std::string> copies = command;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A name without a slash is looked up in PATH. If the start fails, the result shows exit
    // status 127, as in a shell.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  // Otherwise this process would itself hold the writing ends open and the loop would never meet
  // end of file.
  close(out[1]);
  close(err[1]);
  // A program that ends without reading its input then makes write fail instead of killing the
  // test. The setting stays for the rest of the test process.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  // No input means end of input at the program's first read.
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  ProgramResult result;
  const long long deadline = NowMs() + timeoutSeconds * 1000LL;
  // With the reader gone, out[0] is already closed and its number must not be polled or closed
  // again.
  bool outOpen = outputReader == OutputReader::Test, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    const long long left = deadline - NowMs();
    if (left <= 0) {
      // What was read so far is kept, and the result's signal becomes SIGKILL.
      kill(pid, SIGKILL);
      break;
    }
    // An interrupted poll starts the round again with the remaining time worked out afresh.
    if (poll(fds, 3, static_cast<int>(left)) < 0) continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          (i == 0 ? outOpen : errOpen) = false;
        } else {
          (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing after the last byte gives the program its end of input; after a failed write the
      // rest is dropped.
      if (n < 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  // Input is still open here if the outputs ended, or the time ran out, before all of it was
  // written.
  if (in[1] >= 0) close(in[1]);
  if (outputReader == OutputReader::Test) close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit and a death by signal exclude each other, so just one of the two fields is set.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

ProgramResult RunTallycnf(const std::vector<std::string>& arguments, const std::string& directory,
                          const std::string& input, int timeoutSeconds,
                          long long memoryLimitBytes) {
  std::vector<std::string> command = {TALLYCNF_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Run(command, directory, input, timeoutSeconds, memoryLimitBytes);
}

// Empty input, 20 seconds and no memory limit. The result's output stays empty, as nobody reads
// it; errors are still collected.
ProgramResult RunTallycnfIntoClosedPipe(const std::vector<std::string>& arguments,
                                        const std::string& directory) {
  std::vector<std::string> command = {TALLYCNF_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Run(command, directory, "", 20, 0, OutputReader::Gone);
}

// The command needs at least one element, the program to start.
ProgramResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& input, int timeoutSeconds) {
  return Run(command, directory, input, timeoutSeconds, 0);
}

std::string NoSuchFileReason() {
  return "No such file or directory";
}

bool MemoryLimitIsKept() {
  return true;
}

}  // namespace tally::testing
