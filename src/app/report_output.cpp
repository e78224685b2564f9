// The standard error report as the operator sees it: on the screen at its
// cursor when the screen is on standard output, else as plain lines on
// standard output; then the key prompt when someone sits at the console.
#include "app/report_output.h"

#include <unistd.h>

#include "console/console_session.h"
#include "platform/terminal.h"

namespace tally {
namespace {

constexpr const char* kKeyPrompt = "Hit any key to return to system";

bool ReportIsBreak(const ErrorReport& report) {
  return report.message == ErrorMessage::Break;
}

// A standard output that refuses the report leaves nothing to tell it on;
// the run ends as it would have.
void WriteToStandardOutput(const std::string& bytes) {
  (void)WriteAllBytes(STDOUT_FILENO, bytes);
}

}  // namespace

void PrintErrorReport(TextConsole& console, const ErrorReport& report) {
  const bool onScreen = ScreenOnStandardOutput(console);
  if (onScreen) {
    if (ReportIsBreak(report)) {
      PrintText(console, "*Break*", false);
    } else {
      PrintText(console, "", true);
      PrintText(console, ReportLine(report), true);
    }
    RefreshScreen(console);
  } else {
    WriteToStandardOutput(ReportIsBreak(report) ? std::string("*Break*")
                                                : "\r\n" + ReportLine(report) + "\r\n");
  }

  if (!IsTerminal(STDIN_FILENO) || !IsTerminal(STDOUT_FILENO)) return;
  if (onScreen) {
    PrintText(console, "", true);
    PrintText(console, kKeyPrompt, false);
    RefreshScreen(console);
    WaitForAnyKey(console);
    PrintText(console, "", true);
    RefreshScreen(console);
  } else {
    WriteToStandardOutput(std::string("\r\n") + kKeyPrompt);
    WaitForAnyKey(console);
    WriteToStandardOutput("\r\n");
  }
}

}  // namespace tally
