// Runs the real tallycnf as a separate process, with pipes for its
// standard input and output (so both count as redirected).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tally::testing {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, if any
  std::string output;   // everything written to standard output
  std::string errors;   // everything written to standard error
};

// Sets an environment variable for the programs that this test runs while
// in scope, and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const std::string& name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Runs build/tallycnf with the arguments in the directory, feeding input
// on its standard input, with no controlling terminal. Gives up after
// timeoutSeconds (the result then has signal SIGKILL). A non-zero
// memoryLimitBytes caps the program's address space.
ProgramResult RunTallycnf(const std::vector<std::string>& arguments, const std::string& directory,
                          const std::string& input = "", int timeoutSeconds = 20,
                          long long memoryLimitBytes = 0);

// Runs build/tallycnf as RunTallycnf does, with no input and a standard
// output that is a pipe whose reader is gone before the program starts.
ProgramResult RunTallycnfIntoClosedPipe(const std::vector<std::string>& arguments,
                                        const std::string& directory);

// Runs another program the same way: command[0] is its path (searched for
// in PATH when it has no directory), the rest its arguments.
ProgramResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& input = "", int timeoutSeconds = 20);

// How standard error gives the system's reason for a name that does not
// exist.
std::string NoSuchFileReason();

// Whether the system keeps RunTallycnf's memory limit. Wine takes a job
// object's limit on a Windows process without enforcing it.
bool MemoryLimitIsKept();

}  // namespace tally::testing
