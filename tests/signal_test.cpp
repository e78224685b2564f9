// Terminating signals during a run: SIGINT, SIGTERM and SIGHUP, at every
// file operation of a listing run and of a saving install run, and while
// the install dialogue waits for a line. Whenever one comes, the run ends,
// no temporary file is left, every display file and the settings file is
// whole (old, or complete new when it was replaced before the signal), and
// a terminal the program ran on gets its modes back. And the stop signal
// (Ctrl-Z) on a terminal: the terminal is given back while the run is
// stopped, and taken and drawn again when it goes on.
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
  SweepSignals(kListingWithLeftover);
}

TEST(SignalSweep, FirstListingRunEndsCleanlyWhereverASignalComes) {
  SweepSignals(kFirstListing);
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
  const std::vector<FileOperation> operations = Operations(kListingWithLeftover);
  const long points[] = {FirstOperation(operations, "open", "sfmsg02.idx"),
                         FirstOperation(operations, "rename", "mglst10.clr"),
                         FirstOperation(operations, "pwrite", "TALLYCNF.LOG")};
  for (const long point : points) {
    for (const SignalCase& signal : kSignals) {
      SCOPED_TRACE(std::string("SIG") + signal.name + " at operation " + std::to_string(point));
      ScratchDir board;
      kListingWithLeftover.make(board.path());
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
      EXPECT_EQ(kListingWithLeftover.problem(board.path(), false), std::nullopt);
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

// What the shell writes while the run is stopped: its report of the job,
// then the operator clears the screen and brings the job back.
constexpr const char* kShellWhileStopped = "[1]+  Stopped\r\n$ clear\x1b[H\x1b[2J$ fg\r\n";

// Ctrl-Z while the listing run counts the messages: while it is stopped
// the terminal is the shell's as after the run (its modes; lines wrap and
// show in the terminal's own colours); continued, the run draws the whole
// screen again, what it drew before the stop included, and completes.
TEST(StopSignalOnATerminal, ListingRunGivesTheTerminalBackAndDrawsTheScreenAgain) {
  const long point = FirstOperation(Operations(kListingWithLeftover), "open", "sfmsg02.idx");
  ScratchDir board;
  kListingWithLeftover.make(board.path());
  const std::string log = board.path() + ".fault-log";
  const ScopedEnvironment environment(
      FaultEnvironment({.signalAt = point, .signal = "TSTP"}, board.path(), log));
  PtyOptions options;
  options.asJob = true;
  PtyProgram program({kListingArgument}, board.path(), options);
  ASSERT_TRUE(program.WaitUntilStopped()) << program.screen().Dump();
  ExpectModesGivenBack(program.Modes());
  const VirtualTerminal& screen = program.screen();
  EXPECT_EQ(screen.Text(8, 26, 54), "─■░▒▓█ TALLYCONF v3.02 █▓▒░■─");  // drawn before the stop
  const int row = screen.CursorRow();
  ASSERT_LT(row, 24);
  EXPECT_EQ(screen.CursorColumn(), 1);
  program.ShowOtherOutput(std::string(90, 'x'));
  EXPECT_EQ(screen.Text(row + 1, 1, 11), std::string(10, 'x') + " ");
  EXPECT_EQ(screen.Foreground(row, 1), -1);
  EXPECT_EQ(screen.Background(row, 1), -1);

  program.ShowOtherOutput(kShellWhileStopped);
  program.SendSignal(SIGCONT);
  EXPECT_EQ(program.WaitForExit(), 0) << screen.Dump();
  EXPECT_TRUE(ReadFaultLog(log).signalled);
  unlink(log.c_str());
  EXPECT_EQ(kListingWithLeftover.problem(board.path(), true), std::nullopt);
  EXPECT_EQ(screen.Text(1), std::string(80, ' ')) << screen.Dump();
  EXPECT_EQ(screen.Text(8, 26, 54), "─■░▒▓█ TALLYCONF v3.02 █▓▒░■─");
  EXPECT_EQ(screen.Text(10, 22, 23), "┌─");
  EXPECT_EQ(screen.Text(16, 1, 28), "     Wrote by : Ned Harrowby");
  ExpectModesGivenBack(program.Modes());
}

// Types the keys once the row shows the text that asks for them.
void TypeAt(PtyProgram& program, int row, const std::string& shown, const std::string& keys) {
  ASSERT_TRUE(program.WaitForText(row, 1, shown)) << program.screen().Dump();
  program.SendKeys(keys);
}

// The dialogue waiting for a key: Ctrl-Z typed there is a key it ignores;
// SIGTSTP stops it with the terminal given back, and continued it takes
// the terminal's raw mode again, draws the screen again and goes on.
TEST(StopSignalOnATerminal, DialogueGivesTheTerminalBackAndTakesItAgain) {
  ScratchDir board;
  MakeInstallBoard(board.path());
  PtyOptions options;
  options.asJob = true;
  PtyProgram program({kInstallArgument}, board.path(), options);
  TypeAt(program, 4, " :", "MS");
  ASSERT_TRUE(program.WaitForText(4, 1, " :MS"));
  program.SendKeys("\x1a");
  EXPECT_FALSE(program.WaitUntilStopped(300));
  const VirtualTerminal& screen = program.screen();
  EXPECT_EQ(screen.Text(4, 1, 6), " :MS  ");

  program.SendSignal(SIGTSTP);
  ASSERT_TRUE(program.WaitUntilStopped()) << screen.Dump();
  ExpectModesGivenBack(program.Modes());
  const std::string& bytes = program.terminalBytes();
  EXPECT_EQ(bytes.substr(bytes.size() - 11), "\x1b[0m\x1b[?7h\r\n");
  EXPECT_EQ(screen.CursorRow(), 5);  // the line behind the typing ended
  EXPECT_EQ(screen.CursorColumn(), 1);

  program.ShowOtherOutput(kShellWhileStopped);
  program.SendSignal(SIGCONT);
  ASSERT_TRUE(program.WaitForText(4, 1, " :MS ")) << screen.Dump();
  EXPECT_EQ(screen.Text(1, 1, 30), "─■░▒▓█ TALLYCNF Install █▓▒░■─");
  EXPECT_EQ(screen.Text(2), std::string(80, ' '));
  EXPECT_EQ(screen.Text(3, 1, 31), " ■ Enter path to message area :");
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 5);
  EXPECT_EQ(program.Modes().c_lflag & (ECHO | ICANON | ISIG), 0u);  // raw, as before the stop

  program.SendKeys("GS\r");
  TypeAt(program, 6, " :", "DISP\r");
  TypeAt(program, 8, " ■ Sec # 1: ", "10\r");
  TypeAt(program, 9, " ■ Sec # 2: ", "50\r");
  TypeAt(program, 10, " ■ Sec # 3: ", "\r");
  TypeAt(program, 17, " ■ Do you wish", "y\r");
  EXPECT_EQ(program.WaitForExit(), 0) << screen.Dump();
  EXPECT_EQ(InstallBoardProblem(board.path(), true), std::nullopt);
  ExpectModesGivenBack(program.Modes());
}

}  // namespace
}  // namespace tally::testing
