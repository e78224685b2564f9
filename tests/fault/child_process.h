// tallycnf as a child process that a test drives while it runs: extra
// environment (the fault interposer), a standard input that stays open
// until the test closes it, its output watched as it comes, and signals.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"

namespace tally::testing {

class ChildProcess {
 public:
  // Starts build/tallycnf with the arguments in the directory, with the
  // environment of the test plus the NAME=value entries given, standard
  // input and output on pipes and no controlling terminal.
  ChildProcess(const std::vector<std::string>& arguments, const std::string& directory,
               const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void WriteInput(const std::string& bytes);
  void CloseInput();
  // Collects output until it holds text; false when timeoutMs pass first
  // or the output ends without it.
  bool WaitForOutput(const std::string& text, int timeoutMs);
  // Waits until the child is blocked reading its standard input (it waits
  // for a line); false when timeoutMs pass first.
  bool WaitUntilReadingInput(int timeoutMs);
  // Waits until the child is stopped by a signal; false when timeoutMs
  // pass first.
  bool WaitUntilStopped(int timeoutMs);
  void SendSignal(int signal);
  // Closes the input, collects the rest of the output and waits for the
  // end; after timeoutSeconds the child is killed (result signal SIGKILL).
  ProgramResult Finish(int timeoutSeconds = 20);

 private:
  // One round of reading whatever output is ready, waiting up to waitMs.
  void Collect(int waitMs);

  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  ProgramResult result_;
};

// Runs the program to its end with the extra environment and the input.
ProgramResult RunWithEnvironment(const std::vector<std::string>& arguments,
                                 const std::string& directory, const std::string& input,
                                 const std::vector<std::string>& environment,
                                 int timeoutSeconds = 20);

}  // namespace tally::testing
