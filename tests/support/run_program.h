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

}  // namespace tally::testing
