#include "fault/fault_run.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tally::testing {
namespace {

// The log lies beside the board, never in it, so that it is not counted.
std::string LogPathFor(const std::string& directory) {
  return directory + ".fault-log";
}

}  // namespace

std::vector<std::string> FaultEnvironment(const FaultPlan& plan, const std::string& root,
                                          const std::string& logPath) {
  std::string preload = TALLY_FAULT_LIBRARY;
#ifdef TALLY_ASAN_RUNTIME
  preload = std::string(TALLY_ASAN_RUNTIME) + ":" + preload;
#endif
  std::vector<std::string> env = {
      "LD_PRELOAD=" + preload,
      "TALLY_FAULT_ROOT=" + root,
      "TALLY_FAULT_LOG=" + logPath,
      "TALLY_FAULT_AT=" + std::to_string(plan.failAt),
      "TALLY_FAULT_ERRNO=" + plan.error,
      std::string("TALLY_FAULT_MODE=") + (plan.diskFills ? "fill" : "once"),
      "TALLY_SIGNAL_AT=" + std::to_string(plan.signalAt),
      "TALLY_SIGNAL=" + plan.signal,
      std::string("TALLY_SIGNAL_WHEN=") + (plan.signalAfter ? "after" : "before"),
  };
  if (!plan.failEvery.empty()) env.push_back("TALLY_FAULT_NAME=" + plan.failEvery);
  if (!plan.orderPath.empty()) env.push_back("TALLY_FAULT_ORDER=" + plan.orderPath);
  return env;
}

FaultRun ReadFaultLog(const std::string& logPath) {
  // A log that cannot be opened gives this same empty result, since the loop then never runs.
  FaultRun run;
  std::ifstream in(logPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "op") {
      FileOperation op;
      // The flags are read as one word, so the log needs some word here even for an operation
      // without any; else the path would lose its first word.
      fields >> op.number >> op.name >> op.flags;
      std::getline(fields >> std::ws, op.path);
      run.operations.push_back(op);
    } else if (kind == "fired") {
      std::string rest;
      std::getline(fields >> std::ws, rest);
      run.fired.push_back(rest);
    } else if (kind == "signal") {
      run.signalled = true;
    } else if (kind == "end") {
      fields >> run.counted;
    }
  }
  return run;
}

FaultRun RunWithFaults(const std::vector<std::string>& arguments, const std::string& directory,
                       const std::string& input, const FaultPlan& plan) {
  const std::string logPath = LogPathFor(directory);
  // A log left by an earlier run would otherwise pass for this run's if the program wrote none.
  std::filesystem::remove(logPath);
  const ProgramResult program =
      RunWithEnvironment(arguments, directory, input, FaultEnvironment(plan, directory, logPath));
  FaultRun run = ReadFaultLog(logPath);
  std::filesystem::remove(logPath);
  run.program = program;
  return run;
}

}  // namespace tally::testing
