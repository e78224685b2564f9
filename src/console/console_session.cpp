// Opening the console on the process's terminal, showing the screen model
// there, and giving the terminal back at the end.
#include "console/console_session.h"

#include <string>

#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/system_reason.h"
#include "platform/terminal.h"

namespace tally {
namespace {

// True when the terminal has room for the whole screen; one that reports
// no size is taken to have it. The size is kept in the link.
bool ScreenFits(TerminalLink& link) {
  link.size = TerminalSize{};
  if (!ReadTerminalSize(link.session.outputFd(), link.size)) return true;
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

// Where the terminal's cursor is to be left when it is given back: at the
// screen's cursor, within the terminal while it is too small for the screen.
// Told to the session at every refresh, so that a signal leaves it there too.
void LeaveCursorAtScreenCursor(TextConsole& console) {
  TerminalLink& link = console.terminal;
  int row = console.screen.row;
  int column = console.screen.column > kScreenColumns ? kScreenColumns : console.screen.column;
  if (link.screenPaused && link.size.rows != 0) {
    if (row > link.size.rows) row = link.size.rows;
    if (column > link.size.columns) column = link.size.columns;
  }
  link.session.LeaveCursorAt(row, column);
}

// After a stop or a change of size the terminal may show anything: the
// whole screen is drawn again, once the terminal has room for it. False
// when the terminal has gone away.
bool FollowDisturbance(TextConsole& console) {
  TerminalLink& link = console.terminal;
  link.screenPaused = !ScreenFits(link);
  if (link.screenPaused) return true;
  // Every cell is written again.
  link.cellFront = CellFront{};
  ForgetFrontFrame(link.front);
  return link.session.TakeOverAgain();
}

// Writes the rows of cells that changed and places the cursor; false when
// the screen refuses them.
bool RefreshCells(const ScreenModel& model, TerminalLink& link) {
  const CellScreen& screen = link.session.cells();
  for (const CellRow& row : ChangedCellRows(model, link.cellFront)) {
    ScreenCell cells[kScreenColumns];
    for (int c = row.first; c <= row.last; ++c) {
      cells[c - row.first] = ScreenCellOf(model.at(row.row, c));
    }
    if (!WriteScreenCells(screen, row.row, row.first, cells, row.last - row.first + 1)) {
      return false;
    }
  }
  const int column = model.column > kScreenColumns ? kScreenColumns : model.column;
  return PlaceScreenCursor(screen, model.row, column);
}

// Shows what changed on the terminal; false when it has gone away.
bool ShowChanges(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (link.session.kind() == ScreenKind::Cells) {
    if (RefreshCells(console.screen, link)) return true;
    link.session.ForgetLostTerminal();
    return false;
  }
  const std::string bytes = RenderChanges(console.screen, link.front, link.encoding);
  return bytes.empty() || link.session.Send(bytes);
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
  link.session = TerminalSession::OnProcessTerminal();
  link.inputFd = kStandardInput;
  link.keyboard = IsTerminal(kStandardInput);
  // The character set matters only to a terminal that shows the screen or
  // gives the keys, and to lines read from a redirected standard input (the
  // first of them learns it); a listing run with neither (from a scheduler)
  // does not load the locale at all.
  if (link.session.outputFd() >= 0 || link.keyboard) LearnCharacterSet(link);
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
  TerminalSession& session = link.session;
  if (session.outputFd() < 0 || !console.screen.cleared) return false;
  if (session.takenOver()) return true;
  if (!ScreenFits(link)) {
    // Drawn there the screen would be cut off: the run does its work
    // without it.
    SayTerminalTooSmall(link.size, "going on without the screen");
    session.GiveBackScreen();
    return false;
  }
  link.cellFront = CellFront{};
  const int column =
      console.screen.column > kScreenColumns ? kScreenColumns : console.screen.column;
  const bool taken = session.TakeOver(console.screen.row, column);
  link.front.plainLineFeed = session.lineFeedOnlyMovesDown();
  ForgetFrontFrame(link.front);
  return taken;
}

void RefreshScreen(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (!TakeOverScreen(console)) return;
  if (TerminalDisturbed() && !FollowDisturbance(console)) return;
  if (!link.screenPaused && !ShowChanges(console)) return;
  LeaveCursorAtScreenCursor(console);
}

void CloseConsole(TextConsole& console) {
  TerminalLink& link = console.terminal;
  RefreshScreen(console);
  link.session.GiveBack();
  // Below the screen, now that the terminal is the shell's again.
  if (!link.inputNotes.empty()) WriteStandardError(link.inputNotes);
  link.inputNotes.clear();
}

ReportOutput ChooseReportOutput(TextConsole& console) {
  TerminalLink& link = console.terminal;
  // Taking the terminal over first settles whether it has room for the
  // screen at all.
  if (!link.session.showsOnStandardOutput() || !TakeOverScreen(console)) {
    return ReportOutput::PlainLines;
  }
  if (TerminalDisturbed() && !FollowDisturbance(console)) return ReportOutput::PlainLines;
  if (!link.screenPaused) return ReportOutput::Screen;
  LeaveCursorAtScreenCursor(console);
  link.session.GiveBackScreen();
  link.screenPaused = false;
  return ReportOutput::PlainLines;
}

bool DialogueFitsTerminal(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (!link.keyboard || link.session.outputFd() < 0 || ScreenFits(link)) return true;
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

void Beep(TextConsole& console) {
  // A terminal that refuses the bell has gone away; the session forgets it.
  (void)console.terminal.session.Send("\a");
}

}  // namespace tally
