// Runs tallycnf under the fault interposer (fault_injection.c) and reads
// back what it counted and what it made fail.
#pragma once

#include <string>
#include <vector>

#include "fault/child_process.h"

namespace tally::testing {

// What the interposer is to do in one run.
struct FaultPlan {
  long failAt = 0;              // the counted operation that fails; 0: none
  std::string error = "EIO";    // its errno, by name
  bool diskFills = false;       // "fill": from failAt on there is no room
  long signalAt = 0;            // the counted operation before which...
  std::string signal = "TERM";  // ...this signal is raised
  bool signalAfter = false;     // as the operation returns instead
  // Every operation of this kind fails ("link", or "open w,create,tmpfile"),
  // from failAt on when that is set.
  std::string failEvery{};
  // Where the interposer records the order of writes, syncs and names
  // (TALLY_FAULT_ORDER); none when empty.
  std::string orderPath{};
};

// One counted file operation, as the interposer logged it.
struct FileOperation {
  long number = 0;
  std::string name;  // open, pread, pwrite, fsync, close, rename, stat, ...
  // open: "r" or "w", then ",create", ",tmpfile" (a file with no name yet),
  // ",nonblock", ",directory"
  std::string flags;
  std::string path;
};

struct FaultRun {
  ProgramResult program;
  std::vector<FileOperation> operations;
  long counted = -1;               // -1: the process did not exit normally
  std::vector<std::string> fired;  // one "N NAME ERRNO" per failure made
  bool signalled = false;          // the signal was raised
};

// The environment that preloads the interposer with the plan; its log goes
// to logPath and only files under root are counted. Under AddressSanitizer
// the sanitizer's runtime is preloaded first, as it must be.
std::vector<std::string> FaultEnvironment(const FaultPlan& plan, const std::string& root,
                                          const std::string& logPath);

// Runs the program in the directory (whose files are the ones counted).
FaultRun RunWithFaults(const std::vector<std::string>& arguments, const std::string& directory,
                       const std::string& input, const FaultPlan& plan);

// Reads an interposer log.
FaultRun ReadFaultLog(const std::string& logPath);

}  // namespace tally::testing
