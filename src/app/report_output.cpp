// The standard error report as the operator sees it: on the screen at its
// cursor when the screen is on standard output, else as plain lines on
// standard output; then the key prompt when someone sits at the console.
#include "app/report_output.h"

#include <cstdint>
#include <string_view>

#include "console/console_session.h"

namespace tally {
namespace {

constexpr const char* kKeyPrompt = "Hit any key to return to system";

// Four upper-case hexadecimal digits.
std::string HexWord(std::uint16_t word) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string digits(4, '0');
  unsigned rest = word;
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, rest >>= 4) {
    *digit = kDigits[rest & 0xFu];
  }
  return digits;
}

bool ReportIsBreak(const ErrorReport& report) {
  return report.message == ErrorMessage::Break;
}

}  // namespace

std::string ReportLine(const ErrorReport& report) {
  std::string line(MessageText(report.message));
  line += " in module TALLYCNF at address ";
  line += HexWord(report.location.segment) + ":" + HexWord(report.location.offset);
  return line;
}

std::string FailedFileLine(const FailedFile& file) {
  return "tallycnf: " + file.path + ": " + file.reason + "\n";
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
    const std::string shown = ReportIsBreak(report) ? std::string("*Break*") : ReportLine(report);
    // A report that standard output refuses is not lost: it goes to
    // standard error instead.
    if (!WriteToStandardOutput(ReportIsBreak(report) ? shown : "\r\n" + shown + "\r\n")) {
      WriteToStandardError("tallycnf: " + shown + "\n");
    }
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
    (void)WriteToStandardOutput(std::string("\r\n") + kKeyPrompt);
    WaitForAnyKey(console);
    (void)WriteToStandardOutput("\r\n");
  }
}

}  // namespace tally
