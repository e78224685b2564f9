// Terminating signals during a run: SIGINT, SIGTERM and SIGHUP, at every
// file operation of a listing run and of a saving install run, and while
// the install dialogue waits for a line. Whenever one comes, the run ends,
// no temporary file is left, every display file and the settings file is
// whole (old, or complete new when it was replaced before the signal), and
// a terminal the program ran on gets its modes back.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fault/child_process.h"
#include "fault/fault_run.h"
#include "fault/sample_boards.h"
#include "support/pty_screen.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

struct SignalCase {
  const char* name;  // as the interposer takes it
  int number;
};
constexpr SignalCase kSignals[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};

// The process died of the signal, as a process that does not catch it
// would, so that whoever started it sees why it ended.
std::optional<std::string> EndProblem(const ProgramResult& result, int signal) {
  if (!result.errors.empty()) return "wrote to standard error: " + result.errors;
  if (result.signal == signal) return std::nullopt;
  return "ended with status " + std::to_string(result.exitStatus) + ", signal " +
         std::to_string(result.signal) + ", output \"" + result.output + "\"";
}

struct Scenario {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  void (*make)(const std::string& root);
  std::optional<std::string> (*problem)(const std::string& root, bool complete);
};

// Bytes stand behind the log's Ctrl-Z, so that a line written but not yet
// cut behind would show.
constexpr ListingBoardOptions kLeftover{.leftoverBehindLogEnd = true};
void MakeListing(const std::string& root) {
  MakeListingBoard(root, kLeftover);
}
std::optional<std::string> ListingProblem(const std::string& root, bool complete) {
  return ListingBoardProblem(root, complete, kLeftover);
}

const Scenario kListing{"listing run", {kListingArgument}, "", MakeListing, ListingProblem};
const Scenario kInstall{
    "install run", {kInstallArgument}, kInstallInput, MakeInstallBoard, InstallBoardProblem};

// The operations of the scenario's run without a signal.
std::vector<FileOperation> Operations(const Scenario& scenario) {
  ScratchDir board;
  scenario.make(board.path());
  const FaultRun run = RunWithFaults(scenario.arguments, board.path(), scenario.input, {});
  EXPECT_EQ(run.program.exitStatus, 0) << run.program.output;
  EXPECT_GT(run.counted, 0) << "nothing counted: the interposer is not in place";
  return run.operations;
}

// Each signal before and after every file operation of the run.
void SweepSignals(const Scenario& scenario) {
  const std::vector<FileOperation> operations = Operations(scenario);
  long runs = 0;
  int failures = 0;
  for (const SignalCase& signal : kSignals) {
    for (const bool after : {false, true}) {
      for (const FileOperation& op : operations) {
        if (failures >= 10) return;
        ScratchDir board;
        scenario.make(board.path());
        const FaultPlan plan{.signalAt = op.number, .signal = signal.name, .signalAfter = after};
        const FaultRun run = RunWithFaults(scenario.arguments, board.path(), scenario.input, plan);
        ++runs;
        std::optional<std::string> problem =
            !run.signalled ? std::optional<std::string>("the signal point was not reached")
                           : EndProblem(run.program, signal.number);
        if (!problem) problem = scenario.problem(board.path(), false);
        if (problem) {
          ADD_FAILURE() << scenario.name << ", SIG" << signal.name << (after ? " after" : " before")
                        << " operation " << op.number << " (" << op.name << " " << op.flags << " "
                        << op.path << "): " << *problem;
          ++failures;
        }
      }
    }
  }
  std::printf("[  SIGNAL  ] %s: %zu signal points, before and after each, %zu signals, %ld runs\n",
              scenario.name, operations.size(), std::size(kSignals), runs);
  ::testing::Test::RecordProperty("signal_points", static_cast<int>(operations.size()));
}

TEST(SignalSweep, ListingRunEndsCleanlyWhereverASignalComes) {
  SweepSignals(kListing);
}

TEST(SignalSweep, SavingInstallRunEndsCleanlyWhereverASignalComes) {
  SweepSignals(kInstall);
}

// The dialogue on redirected input that stays open, waiting for a line:
// after the first path, and at the save question. SIGINT is the interrupt
// key there ("*Break*", status 1); the others end the process.
TEST(SignalsDuringTheDialogue, EndTheRunAndLeaveTheSettingsFile) {
  const std::string kTyped[] = {"MSGS\n", "MSGS\nDISP\n10\n\n"};
  for (const std::string& typed : kTyped) {
    for (const SignalCase& signal : kSignals) {
      SCOPED_TRACE(std::string("SIG") + signal.name + " after typing \"" + typed + "\"");
      ScratchDir board;
      MakeInstallBoard(board.path());
      ChildProcess child({kInstallArgument}, board.path());
      child.WriteInput(typed);
      ASSERT_TRUE(child.WaitUntilReadingInput(10000));
      child.SendSignal(signal.number);
      const ProgramResult result = child.Finish();
      if (signal.number == SIGINT) {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.output.find("*Break*"), std::string::npos) << result.output;
      } else {
        EXPECT_EQ(EndProblem(result, signal.number), std::nullopt);
      }
      EXPECT_EQ(InstallBoardProblem(board.path(), false), std::nullopt);
      // Nothing was saved: the settings file keeps its old bytes.
      EXPECT_NE(InstallBoardProblem(board.path(), true), std::nullopt);
    }
  }
}

// The terminal's modes as a new pseudo-terminal has them, which a shell
// expects back.
termios FreshTerminalModes() {
  int master = -1, slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

void ExpectModesGivenBack(const termios& modes) {
  const termios fresh = FreshTerminalModes();
  EXPECT_EQ(modes.c_iflag, fresh.c_iflag);
  EXPECT_EQ(modes.c_oflag, fresh.c_oflag);
  EXPECT_EQ(modes.c_cflag, fresh.c_cflag);
  EXPECT_EQ(modes.c_lflag, fresh.c_lflag);
  EXPECT_EQ(modes.c_cc[VMIN], fresh.c_cc[VMIN]);
  EXPECT_EQ(modes.c_cc[VTIME], fresh.c_cc[VTIME]);
}

// Environment entries for the program under the terminal, which takes the
// test's own environment; removed again at the end of the scope.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      const std::size_t eq = entry.find('=');
      names_.push_back(entry.substr(0, eq));
      setenv(names_.back().c_str(), entry.substr(eq + 1).c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const std::string& name : names_) unsetenv(name.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::string> names_;
};

// The first operation of the run that the test picks.
long FirstOperation(const std::vector<FileOperation>& operations, const std::string& name,
                    const std::string& pathPart) {
  for (const FileOperation& op : operations) {
    if (op.name == name && op.path.find(pathPart) != std::string::npos) return op.number;
  }
  ADD_FAILURE() << "no " << name << " of " << pathPart;
  return 0;
}

// A listing run on a terminal, each signal while it counts the messages,
// while it replaces a display file and while it appends to the log.
TEST(SignalsOnATerminal, ListingRunGivesTheTerminalBack) {
  const std::vector<FileOperation> operations = Operations(kListing);
  const long points[] = {FirstOperation(operations, "open", "sfmsg02.idx"),
                         FirstOperation(operations, "rename", "mglst10.clr"),
                         FirstOperation(operations, "pwrite", "TALLYCNF.LOG")};
  for (const long point : points) {
    for (const SignalCase& signal : kSignals) {
      SCOPED_TRACE(std::string("SIG") + signal.name + " at operation " + std::to_string(point));
      ScratchDir board;
      MakeListing(board.path());
      const std::string log = board.path() + ".fault-log";
      int exitStatus = 0, terminatingSignal = 0;
      termios modes{};
      {
        const ScopedEnvironment environment(
            FaultEnvironment({.signalAt = point, .signal = signal.name}, board.path(), log));
        PtyProgram program({kListingArgument}, board.path());
        exitStatus = program.WaitForExit();
        terminatingSignal = program.TerminatingSignal();
        modes = program.Modes();
      }
      EXPECT_TRUE(ReadFaultLog(log).signalled);
      unlink(log.c_str());
      EXPECT_EQ(exitStatus, -1);
      EXPECT_EQ(terminatingSignal, signal.number);
      ExpectModesGivenBack(modes);
      EXPECT_EQ(ListingProblem(board.path(), false), std::nullopt);
    }
  }
}

// The dialogue on a terminal, waiting for the first path: SIGTERM and
// SIGHUP end the process, SIGINT is the interrupt key (the report's key
// prompt then waits for a key).
TEST(SignalsOnATerminal, DialogueGivesTheTerminalBack) {
  for (const SignalCase& signal : kSignals) {
    SCOPED_TRACE(std::string("SIG") + signal.name);
    ScratchDir board;
    MakeInstallBoard(board.path());
    PtyProgram program({kInstallArgument}, board.path());
    for (int i = 0;
         i < 200 && program.screen().Dump().find("Enter path to message area") == std::string::npos;
         ++i) {
      ASSERT_TRUE(program.StillRunningAfter(50));
    }
    program.SendKeys("MSGS");
    ASSERT_TRUE(program.StillRunningAfter(300));  // waiting for the rest of the line
    program.SendSignal(signal.number);
    if (signal.number == SIGINT) {
      ASSERT_TRUE(program.StillRunningAfter(800));  // the key prompt's pause
      program.SendKeys("x");
      EXPECT_EQ(program.WaitForExit(), 1);
      EXPECT_NE(program.screen().Dump().find("*Break*"), std::string::npos);
    } else {
      EXPECT_EQ(program.WaitForExit(), -1);
      EXPECT_EQ(program.TerminatingSignal(), signal.number);
    }
    ExpectModesGivenBack(program.Modes());
    EXPECT_EQ(InstallBoardProblem(board.path(), false), std::nullopt);
    EXPECT_NE(InstallBoardProblem(board.path(), true), std::nullopt);
  }
}

}  // namespace
}  // namespace tally::testing
