// The standard error report as the operator sees it: on the screen at its
// cursor when the screen is on standard output, else as plain lines on
// standard output; then the key prompt when someone sits at the console.
#include "app/report_output.h"

#include <array>
#include <cstdio>

#include "console/console_session.h"

namespace tally {
namespace {

constexpr const char* kKeyPrompt = "Hit any key to return to system";

bool ReportIsBreak(const ErrorReport& report) {
  return report.message == ErrorMessage::Break;
}

}  // namespace

std::string ReportLine(const ErrorReport& report) {
  std::array<char, 16> address{};
  std::snprintf(address.data(), address.size(), "%04X:%04X",
                static_cast<unsigned>(report.location.segment),
                static_cast<unsigned>(report.location.offset));
  std::string line(MessageText(report.message));
  line += " in module TALLYCNF at address ";
  line += address.data();
  return line;
}

void PrintErrorReport(TextConsole& console, const ErrorReport& report) {
  const bool onScreen = ScreenOnStandardOutput(console);
  if (onScreen) {
    if (ReportIsBreak(report)) {
      PrintText(console, "*Break*");
    } else {
      EndLine(console);
      PrintText(console, ReportLine(report), LineEnd::After);
    }
    RefreshScreen(console);
  } else {
    WriteToStandardOutput(ReportIsBreak(report) ? std::string("*Break*")
                                                : "\r\n" + ReportLine(report) + "\r\n");
  }

  if (!OperatorAtConsole()) return;
  if (onScreen) {
    EndLine(console);
    PrintText(console, kKeyPrompt);
    RefreshScreen(console);
    WaitForAnyKey(console);
    EndLine(console);
    RefreshScreen(console);
  } else {
    WriteToStandardOutput(std::string("\r\n") + kKeyPrompt);
    WaitForAnyKey(console);
    WriteToStandardOutput("\r\n");
  }
}

}  // namespace tally
