/*
 * Holds the output terminal in one Held record and keeps the signal handlers supplied with what
 * they need to undo the take-over. OnProcessTerminal picks the output and records the keyboard's
 * modes; TakeOver then silences the terminal and registers its give-back bytes, which
 * LeaveCursorAt recomposes when the cursor's final place changes. GiveBack undoes all of it, while
 * a refused write in Send drops the terminal without sending more.
 */
#include "console/terminal_session.h"

#include <string>
#include <utility>

namespace tally {
namespace {

// Bytes beyond the fixed array are dropped silently, so a longer give-back sequence must still fit
// PreparedBytes.
void Append(PreparedBytes& out, std::string_view bytes) {
  for (const char byte : bytes) {
    if (out.length < out.bytes.size()) out.bytes[out.length++] = byte;
  }
}

}  // namespace

// The take-over and the give-back of a terminal that takes bytes: what the
// first turns off, the second turns back on.
std::string_view TakeOverBytes() {
  return "\x1b[?7l\x1b[r";
}

PreparedBytes GiveBackBytes(ScreenKind kind, int row, int column) {
  PreparedBytes out;
  if (kind == ScreenKind::Bytes) {
    // ESC[r also homes the cursor, so the move has to follow it. Row 25, column 80 gives
    // ESC[25;80H here and a CR LF at the end.
    Append(out, "\x1b[r\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H');
    Append(out, "\x1b[0m\x1b[?7h");
  }
  // A line the cursor does not start is ended, so that what the shell
  // writes next starts a line of its own; sent with the attributes reset,
  // so that a scroll leaves no colour.
  if (column != 1) Append(out, "\r\n");
  return out;
}

// The source is left with a default Held (descriptor -1, flags false), so its destructor gives
// nothing back.
TerminalSession::TerminalSession(TerminalSession&& other) noexcept
    : held_(std::exchange(other.held_, Held{})) {}

TerminalSession& TerminalSession::operator=(TerminalSession&& other) noexcept {
  if (this != &other) {
    // Comes before the exchange, which overwrites the descriptor, modes and bytes this needs.
    GiveBack();
    held_ = std::exchange(other.held_, Held{});
  }
  return *this;
}

TerminalSession TerminalSession::OnProcessTerminal() {
  TerminalSession session;
  Held& held = session.held_;
  InstallSignalHandlers();
  if (IsTerminal(kStandardOutput)) {
    held.outputFd = kStandardOutput;
    held.onStandardOutput = true;
  } else {
    held.outputFd = OpenControllingTerminal();
    held.ownsOutputFd = held.outputFd >= 0;
  }
  TerminalModes keyboardModes;
  if (IsTerminal(kStandardInput) && SaveTerminalModes(kStandardInput, keyboardModes)) {
    WatchKeyboardTerminal(kStandardInput, keyboardModes);
    held.keyboardRecorded = true;
  }
  return session;
}

bool TerminalSession::TakeOver(int row, int column) {
  held_.kind = TakeCellScreen(held_.outputFd, held_.cells) ? ScreenKind::Cells : ScreenKind::Bytes;
  held_.lineFeedOnlyMovesDown = SilenceTerminal(held_.outputFd, held_.screenModes);
  held_.cursorRow = row;
  held_.cursorColumn = column;
  held_.giveBack = GiveBackBytes(held_.kind, row, column);
  // Registered before the take-over bytes go out, so a signal in between finds the give-back bytes
  // ready.
  WatchScreenTerminal(held_.outputFd, held_.screenModes, held_.giveBack);
  // Set before Send, because ForgetLostTerminal tells the handlers to forget only what these flags
  // say was recorded.
  held_.takenOver = true;
  return held_.kind == ScreenKind::Cells || Send(TakeOverBytes());
}

bool TerminalSession::TakeOverAgain() {
  return held_.kind == ScreenKind::Cells || Send(TakeOverBytes());
}

bool TerminalSession::Send(std::string_view bytes) {
  if (held_.outputFd < 0) return false;
  if (WriteScreenBytes(held_.outputFd, bytes)) return true;
  ForgetLostTerminal();
  return false;
}

void TerminalSession::LeaveCursorAt(int row, int column) {
  if (!held_.takenOver || (row == held_.cursorRow && column == held_.cursorColumn)) return;
  held_.cursorRow = row;
  held_.cursorColumn = column;
  held_.giveBack = GiveBackBytes(held_.kind, row, column);
  WatchGiveBackBytes(held_.giveBack);
}

void TerminalSession::GiveBackScreen() {
  if (held_.outputFd >= 0 && held_.takenOver) {
    GiveBackScreenTerminal(held_.outputFd, held_.screenModes, held_.giveBack);
  }
  held_.takenOver = false;
  CloseOutput();
}

void TerminalSession::GiveBack() {
  // Read first, since GiveBackScreen clears takenOver. A second GiveBack finds both flags false
  // and the descriptor -1, and sends nothing.
  const bool recorded = held_.takenOver || held_.keyboardRecorded;
  GiveBackScreen();
  if (recorded) ForgetTerminals();
  held_.keyboardRecorded = false;
}

void TerminalSession::ForgetLostTerminal() {
  const bool recorded = held_.takenOver || held_.keyboardRecorded;
  held_.takenOver = false;
  held_.keyboardRecorded = false;
  if (recorded) ForgetTerminals();
  CloseOutput();
}

void TerminalSession::CloseOutput() {
  // Standard output is not ours to close; only the controlling terminal opened in
  // OnProcessTerminal is.
  if (held_.ownsOutputFd) CloseTerminal(held_.outputFd);
  held_.outputFd = -1;
  held_.ownsOutputFd = false;
  held_.onStandardOutput = false;
}

}  // namespace tally
