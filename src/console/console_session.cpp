// Opening the console on the process's terminal, showing the screen model
// there, and giving the terminal back at the end.
#include "console/console_session.h"

#include <string>

#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace tally {
namespace {

// True when the terminal has room for the whole screen; one that reports
// no size is taken to have it. The size is kept in the link.
bool ScreenFits(TerminalLink& link) {
  link.size = TerminalSize{};
  if (!ReadTerminalSize(link.outputFd, link.size)) return true;
  return link.size.rows >= kScreenRows && link.size.columns >= kScreenColumns;
}

// The line on standard error for a terminal too small for the screen, with
// what the run does about it.
void SayTerminalTooSmall(const TerminalSize& size, std::string_view outcome) {
  WriteStandardError("tallycnf: the screen needs " + std::to_string(kScreenColumns) + " x " +
                     std::to_string(kScreenRows) + " and the terminal has " +
                     std::to_string(size.columns) + " x " + std::to_string(size.rows) + "; " +
                     std::string(outcome) + "\n");
}

// Where the terminal's cursor is left when it is given back: at the
// screen's cursor, within the terminal while it is too small for the screen.
void LeaveCursor(const TextConsole& console, int& row, int& column) {
  const TerminalLink& link = console.terminal;
  row = console.screen.row;
  column = console.screen.column > kScreenColumns ? kScreenColumns : console.screen.column;
  if (!link.screenPaused || link.size.rows == 0) return;
  if (row > link.size.rows) row = link.size.rows;
  if (column > link.size.columns) column = link.size.columns;
}

void TakeOver(TerminalLink& link) {
  link.cellScreen = TakeCellScreen(link.outputFd, link.cells);
  link.cellFront = CellFront{};
  // Echo and output processing go off so that typed keys do not land on
  // the screen and LF only moves down; should the terminal refuse, the
  // screen is still drawn correctly, only typed keys may show.
  link.front.plainLineFeed = SilenceTerminal(link.outputFd, link.screenModes);
  WatchScreenTerminal(link.outputFd, link.screenModes);
  link.takenOver = true;
}

// The terminal that shows the screen is left to itself: the run goes on
// without the screen.
void LeaveTerminal(TerminalLink& link) {
  if (link.ownsOutputFd) CloseTerminal(link.outputFd);
  link.outputFd = -1;
  link.ownsOutputFd = false;
}

void LoseTerminal(TerminalLink& link) {
  // The terminal refused our bytes: it has gone away (hung up). The run
  // goes on showing nothing.
  LeaveTerminal(link);
  link.takenOver = false;
  ForgetTerminals();
}

// After a stop or a change of size the terminal may show anything: the
// whole screen is drawn again, once the terminal has room for it. False
// when the terminal has gone away.
bool FollowDisturbance(TextConsole& console) {
  TerminalLink& link = console.terminal;
  link.screenPaused = !ScreenFits(link);
  if (link.screenPaused) {
    int row = 0, column = 0;
    LeaveCursor(console, row, column);
    WatchCursor(row, column);
    return true;
  }
  if (link.cellScreen) {
    link.cellFront = CellFront{};  // every cell is written again
    return true;
  }
  if (!WriteScreenBytes(link.outputFd, TakeOverSequence(link.front))) {
    LoseTerminal(link);
    return false;
  }
  return true;
}

// Writes the rows of cells that changed and places the cursor; false when
// the screen refuses them.
bool RefreshCells(const ScreenModel& model, TerminalLink& link) {
  for (const CellRow& row : ChangedCellRows(model, link.cellFront)) {
    ScreenCell cells[kScreenColumns];
    for (int c = row.first; c <= row.last; ++c) {
      cells[c - row.first] = ScreenCellOf(model.at(row.row, c));
    }
    if (!WriteScreenCells(link.cells, row.row, row.first, cells, row.last - row.first + 1)) {
      return false;
    }
  }
  const int column = model.column > kScreenColumns ? kScreenColumns : model.column;
  return PlaceScreenCursor(link.cells, model.row, column);
}

}  // namespace

void LearnCharacterSet(TerminalLink& link) {
  link.encoding = LocaleUsesCp437() ? GlyphEncoding::Cp437 : GlyphEncoding::Utf8;
  link.keys.cp437Input = link.encoding == GlyphEncoding::Cp437;
  link.characterSetKnown = true;
}

TextConsole OpenConsole() {
  TextConsole console;
  TerminalLink& link = console.terminal;
  InstallSignalHandlers();
  if (IsTerminal(kStandardOutput)) {
    link.outputFd = kStandardOutput;
    link.outputIsStandardOutput = true;
  } else {
    link.outputFd = OpenControllingTerminal();
    link.ownsOutputFd = link.outputFd >= 0;
  }
  link.inputFd = kStandardInput;
  link.keyboard = IsTerminal(kStandardInput);
  // The character set matters only to a terminal that shows the screen or
  // gives the keys, and to lines read from a redirected standard input (the
  // first of them learns it); a listing run with neither (from a scheduler)
  // does not load the locale at all.
  if (link.outputFd >= 0 || link.keyboard) LearnCharacterSet(link);
  if (link.keyboard) {
    // Saved now, before anything changes them, for a signal to restore.
    if (SaveTerminalModes(link.inputFd, link.keyboardModes))
      WatchKeyboardTerminal(link.inputFd, link.keyboardModes);
  }
  return console;
}

TextConsole OpenScriptedConsole(const std::string& typedLines) {
  TextConsole console;
  console.terminal.characterSetKnown = true;  // UTF-8, as no locale says otherwise
  console.terminal.scriptedInput = typedLines;
  return console;
}

bool TakeOverScreen(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (link.outputFd < 0 || !console.screen.cleared) return false;
  if (link.takenOver) return true;
  if (!ScreenFits(link)) {
    // Drawn there the screen would be cut off: the run does its work
    // without it.
    SayTerminalTooSmall(link.size, "going on without the screen");
    LeaveTerminal(link);
    return false;
  }
  TakeOver(link);
  if (link.cellScreen) return true;
  if (!WriteScreenBytes(link.outputFd, TakeOverSequence(link.front))) {
    LoseTerminal(link);
    return false;
  }
  return true;
}

void RefreshScreen(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (!TakeOverScreen(console)) return;
  if (TerminalDisturbed() && !FollowDisturbance(console)) return;
  if (link.screenPaused) return;
  if (link.cellScreen) {
    if (!RefreshCells(console.screen, link)) LoseTerminal(link);
    return;
  }
  const std::string bytes = RenderChanges(console.screen, link.front, link.encoding);
  if (!bytes.empty() && !WriteScreenBytes(link.outputFd, bytes)) {
    LoseTerminal(link);
    return;
  }
  WatchCursor(link.front.row, link.front.column);
}

void CloseConsole(TextConsole& console) {
  TerminalLink& link = console.terminal;
  RefreshScreen(console);
  if (link.outputFd >= 0 && link.takenOver) {
    int row = 0, column = 0;
    LeaveCursor(console, row, column);
    GiveBackScreenTerminal(link.outputFd, link.screenModes, row, column);
    link.takenOver = false;
  }
  ForgetTerminals();
  LeaveTerminal(link);
  // Below the screen, now that the terminal is the shell's again.
  if (!link.inputNotes.empty()) WriteStandardError(link.inputNotes);
  link.inputNotes.clear();
}

bool DialogueFitsTerminal(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (!link.keyboard || link.outputFd < 0 || ScreenFits(link)) return true;
  SayTerminalTooSmall(link.size, "the install dialogue cannot be shown");
  return false;
}

bool WriteToStandardOutput(std::string_view bytes) {
  return WriteStandardOutput(bytes) == 0;
}

std::string WriteAllToStandardOutput(std::string_view bytes) {
  const int err = WriteStandardOutput(bytes);
  return err == 0 ? std::string() : SystemReason(err);
}

void WriteToStandardError(std::string_view bytes) {
  WriteStandardError(bytes);
}

bool OperatorAtConsole() {
  return IsTerminal(kStandardInput) && IsTerminal(kStandardOutput);
}

bool ScreenOnStandardOutput(TextConsole& console) {
  TerminalLink& link = console.terminal;
  // Taking the terminal over first settles whether it has room for the
  // screen at all.
  if (!link.outputIsStandardOutput || !TakeOverScreen(console)) return false;
  if (TerminalDisturbed() && !FollowDisturbance(console)) return false;
  if (!link.screenPaused) return true;
  int row = 0, column = 0;
  LeaveCursor(console, row, column);
  GiveBackScreenTerminal(link.outputFd, link.screenModes, row, column);
  link.takenOver = false;
  link.screenPaused = false;
  LeaveTerminal(link);
  return false;
}

void Beep(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (link.outputFd >= 0 && !WriteAllBytes(link.outputFd, "\a")) LoseTerminal(link);
}

}  // namespace tally
