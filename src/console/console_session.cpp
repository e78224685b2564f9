// Opening the console on the process's terminal, showing the screen model
// there, and giving the terminal back at the end.
#include "console/console_session.h"

#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace tally {
namespace {

void TakeOver(TerminalLink& link) {
  // Echo and output processing go off so that typed keys do not land on
  // the screen and LF only moves down; should the terminal refuse, the
  // screen is still drawn correctly, only typed keys may show.
  link.front.plainLineFeed = SilenceTerminal(link.outputFd, link.screenModes);
  WatchScreenTerminal(link.outputFd, link.screenModes, true);
  link.takenOver = true;
}

void LoseTerminal(TerminalLink& link) {
  // The terminal refused our bytes: it has gone away (hung up). The run
  // goes on showing nothing.
  if (link.ownsOutputFd) CloseTerminal(link.outputFd);
  link.outputFd = -1;
  link.takenOver = false;
  ForgetTerminals();
}

}  // namespace

TextConsole OpenConsole() {
  TextConsole console;
  TerminalLink& link = console.terminal;
  InstallTerminationHandlers();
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
  // gives the keys; a run with neither (from a scheduler) does not load the
  // locale at all.
  if (link.outputFd >= 0 || link.keyboard) {
    link.encoding = LocaleUsesCp437() ? GlyphEncoding::Cp437 : GlyphEncoding::Utf8;
  }
  link.keys.cp437Input = link.encoding == GlyphEncoding::Cp437;
  if (link.keyboard) {
    // Saved now, before anything changes them, for a signal to restore.
    if (SaveTerminalModes(link.inputFd, link.keyboardModes))
      WatchKeyboardTerminal(link.inputFd, link.keyboardModes);
  }
  return console;
}

TextConsole OpenScriptedConsole(const std::string& typedLines) {
  TextConsole console;
  console.terminal.scriptedInput = typedLines;
  return console;
}

bool TakeOverScreen(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (link.outputFd < 0 || !console.screen.cleared) return false;
  if (link.takenOver) return true;
  TakeOver(link);
  if (!WriteAllBytes(link.outputFd, TakeOverSequence(link.front))) {
    LoseTerminal(link);
    return false;
  }
  return true;
}

void RefreshScreen(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (!TakeOverScreen(console)) return;
  const std::string bytes = RenderChanges(console.screen, link.front, link.encoding);
  if (!bytes.empty() && !WriteAllBytes(link.outputFd, bytes)) {
    LoseTerminal(link);
    return;
  }
  WatchCursor(link.front.row, link.front.column);
}

void CloseConsole(TextConsole& console) {
  TerminalLink& link = console.terminal;
  RefreshScreen(console);
  if (link.outputFd >= 0 && link.takenOver) {
    char bytes[48];
    const int length = RestoreSequence(bytes, link.front.row, link.front.column);
    // Nothing is left to do for a terminal that refuses these last bytes.
    (void)WriteAllBytes(link.outputFd, std::string_view(bytes, static_cast<std::size_t>(length)));
    RestoreModes(link.outputFd, link.screenModes);
    link.takenOver = false;
  }
  ForgetTerminals();
  if (link.ownsOutputFd) {
    CloseTerminal(link.outputFd);
    link.outputFd = -1;
    link.ownsOutputFd = false;
  }
}

void WriteToStandardOutput(std::string_view bytes) {
  (void)WriteAllBytes(kStandardOutput, bytes);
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

bool ScreenOnStandardOutput(const TextConsole& console) {
  const TerminalLink& link = console.terminal;
  return link.outputFd >= 0 && link.outputIsStandardOutput &&
         (link.takenOver || console.screen.cleared);
}

void Beep(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (link.outputFd >= 0 && !WriteAllBytes(link.outputFd, "\a")) LoseTerminal(link);
}

}  // namespace tally
