// Runs the real tallycnf under a pseudo-terminal (80 x 25 unless told) and
// shows what it draws in a VirtualTerminal: the screen an operator would
// see, with keys sent as a keyboard sends them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/virtual_terminal.h"

namespace tally::testing {

struct PtyOptions {
  std::string locale = "C.UTF-8";  // LANG and LC_ALL of the program
  // When set, standard input is a pipe holding this text (then closed)
  // instead of the terminal.
  bool redirectInput = false;
  std::string input;
  bool keepInputOpen = false;  // the pipe stays open: a read waits for more
  // When set, standard output is a pipe (collected in standardOutput());
  // the terminal stays the controlling terminal.
  bool redirectOutput = false;
  // What the terminal already shows when the program starts (a shell's
  // earlier output), fed to the emulator first.
  std::string shownBefore;
  // The terminal's size.
  int rows = 25;
  int columns = 80;
  // When set, the program runs as a shell's job does: in a process group of
  // its own that holds the terminal's foreground, under a stand-in for the
  // shell that leads the session, so that a stop signal really stops it (a
  // process group that nothing outside watches is never stopped).
  bool asJob = false;
  // Signals the program is started with ignored, as nohup ignores SIGHUP;
  // every other signal is at its default action.
  std::vector<int> ignoredSignals;
};

class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& arguments, const std::string& directory,
             const PtyOptions& options = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void SendKeys(std::string_view bytes);
  void SendSignal(int signalNumber);
  // Changes the terminal's size, as a window resized does (the program gets
  // SIGWINCH); the emulator changes with it.
  void Resize(int rows, int columns);
  // Feeds the emulator bytes that another program (the shell) writes on
  // the terminal meanwhile.
  void ShowOtherOutput(std::string_view bytes) { screen_.Feed(bytes); }
  // Takes the program's output until it is stopped (by a signal); false
  // when it is not stopped within the time.
  bool WaitUntilStopped(int timeoutMs = 10000);

  // Takes the program's output until the row shows text from column on
  // (UTF-8), or the time is up; true when it shows.
  bool WaitForText(int row, int column, std::string_view text, int timeoutMs = 10000);
  // Takes the program's output for the given time; true when the program
  // is still running at its end.
  bool StillRunningAfter(int ms);
  // Takes the output until the program ends; its exit status, or -1 when
  // it did not end within the time (it is then killed) or died of a signal.
  int WaitForExit(int timeoutMs = 10000);
  int TerminatingSignal() const { return signal_; }

  // The terminal's modes now (those the program left, once it has ended).
  termios Modes() const;

  const VirtualTerminal& screen() const { return screen_; }
  // Every byte the program sent to the terminal.
  const std::string& terminalBytes() const { return terminalBytes_; }
  const std::string& standardOutput() const { return standardOutput_; }

 private:
  // Takes what output is there, waiting at most ms for some.
  void Pump(int ms);
  // Takes the output that is there without waiting.
  void TakeWhatIsLeft();
  bool Reap(bool wait);

  VirtualTerminal screen_;
  int master_ = -1;
  int outputPipe_ = -1;
  int inputPipe_ = -1;
  pid_t pid_ = -1;      // the child we wait for
  pid_t program_ = -1;  // tallycnf itself: the child, or the job under it
  bool exited_ = false;
  int exitStatus_ = -1;
  int signal_ = 0;
  std::string terminalBytes_;
  std::string standardOutput_;
};

}  // namespace tally::testing
