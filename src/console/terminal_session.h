// The one owner of the terminal the console draws on: it takes the
// screen's terminal over and gives it back, on every way out (the end of
// the run, a terminal too small for the screen, the destructor), and keeps
// the signal handlers able to give it back in the same way at any moment,
// with the same prepared bytes. Both sequences are composed side by side
// in terminal_session.cpp:
//   a terminal that takes bytes
//     taken over    ESC[?7l  autowrap off (the model decides every cell;
//                            cell 80 of row 25 scrolls nothing)
//                   ESC[r    the scrolling region of a program before us undone
//     given back    ESC[r ESC[row;columnH ESC[0m ESC[?7h: scrolling region
//                   and attributes reset, autowrap on, the cursor at the
//                   screen's cursor; then CR LF unless that is column 1
//   a cell screen (the Windows console)
//     taken over    its window blanked (platform/cell_screen.h)
//     given back    CR LF unless the cursor is in column 1
// The modes go with them: echo and output processing off at the take-over
// (platform/terminal.h), the modes from before put back after the give-back
// bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cell_screen.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace tally {

// How a terminal takes the screen.
enum class ScreenKind : std::uint8_t {
  Bytes,  // a byte stream with escape sequences
  Cells,  // cells written at fixed places (the Windows console)
};

// The bytes that take a terminal of the kind Bytes over.
std::string_view TakeOverBytes();
// The bytes that give a terminal of the kind back with its cursor left at
// row (1-25), column (1-80).
PreparedBytes GiveBackBytes(ScreenKind kind, int row, int column);

class TerminalSession {
 public:
  // No terminal: nothing is shown, nothing is given back.
  TerminalSession() = default;
  ~TerminalSession() { GiveBack(); }
  TerminalSession(TerminalSession&& other) noexcept;
  TerminalSession& operator=(TerminalSession&& other) noexcept;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The process's terminal: standard output when it is one, else the
  // controlling terminal (-1 in outputFd when there is neither). The signal
  // handlers are installed, and when standard input is a terminal its modes
  // are recorded for them now, before anything changes them.
  static TerminalSession OnProcessTerminal();

  int outputFd() const { return held_.outputFd; }
  bool showsOnStandardOutput() const { return held_.outputFd >= 0 && held_.onStandardOutput; }
  bool takenOver() const { return held_.takenOver; }
  ScreenKind kind() const { return held_.kind; }
  const CellScreen& cells() const { return held_.cells; }
  // Whether LF only moves down on it now (its output processing is off).
  bool lineFeedOnlyMovesDown() const { return held_.lineFeedOnlyMovesDown; }

  // Takes the screen's terminal over, its cursor to be left at row, column
  // when it is given back. Should the terminal refuse to be silenced, the
  // screen is still drawn correctly, only typed keys may show. False when
  // it refuses the take-over bytes: it is then forgotten (ForgetLostTerminal).
  bool TakeOver(int row, int column);
  // After a stop the shell may have changed the terminal: the take-over
  // bytes go again. False, and the terminal forgotten, when it refuses them.
  bool TakeOverAgain();
  // Sends bytes whole (a stop waits until the last has gone). False, and
  // the terminal forgotten, when it refuses them.
  bool Send(std::string_view bytes);
  // Where the terminal's cursor is to be left when it is given back.
  void LeaveCursorAt(int row, int column);

  // Gives the screen's terminal back when it was taken over (the give-back
  // bytes, then its modes from before); the screen is shown there no more.
  // The keyboard stays recorded, for a key prompt that follows.
  void GiveBackScreen();
  // Gives everything back: the screen's terminal, and the keyboard no longer
  // recorded for the signal handlers.
  void GiveBack();
  // The terminal refused our bytes: it has gone away (hung up). Nothing
  // more is sent to it, and the signal handlers forget both terminals.
  void ForgetLostTerminal();

 private:
  // Everything the session holds, moved as a whole.
  struct Held {
    int outputFd = -1;
    bool onStandardOutput = false;
    bool ownsOutputFd = false;  // the controlling terminal, opened by us
    bool takenOver = false;
    bool lineFeedOnlyMovesDown = false;
    ScreenKind kind = ScreenKind::Bytes;
    CellScreen cells;           // where a cell screen's cells go
    TerminalModes screenModes;  // the output terminal's modes before we took it
    int cursorRow = 1;          // where its cursor is left when given back
    int cursorColumn = 1;
    PreparedBytes giveBack;  // the bytes for that cursor
    bool keyboardRecorded = false;
  };

  void CloseOutput();

  Held held_;
};

}  // namespace tally
