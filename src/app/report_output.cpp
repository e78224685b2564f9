// The standard error report as the operator sees it: on the screen at its
// cursor when the screen is on standard output, else as plain lines on
// standard output; then the key prompt when someone sits at the console.
#include "app/report_output.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console_session.h"
#include "console/line_input.h"
#include "text/utf8.h"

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

// A text from outside the program (a name from the settings file, a
// drive variable's value) is shortened to its two ends past this length,
// so that a line of standard error stays a line of a few screens.
constexpr std::size_t kLongestShownText = 1024;
constexpr std::size_t kShownAtEachEnd = 512;

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// The length of the UTF-8 sequence at start when it is a whole, shortest
// form of a character that is no control (C1 controls are; a terminal may
// take U+009B as the start of a command); 0 for anything else.
std::size_t PrintableSequenceAt(std::string_view text, std::size_t start) {
  const auto lead = static_cast<unsigned char>(text[start]);
  if (lead < 0x80u) return (lead >= 0x20u && lead != 0x7Fu) ? 1 : 0;
  const std::optional<DecodedCharacter> decoded = DecodeUtf8At(text, start);
  return decoded && decoded->character > 0x9Fu ? decoded->length : 0;
}

// The text with every byte that is no part of a printable character (the
// controls below 20h, DEL, C1 controls, bytes that are no UTF-8) written
// as \xNN, so that nothing from outside reaches the terminal as a command.
// Backslashes stay as they are: DOS names are full of them.
std::string Escaped(std::string_view text) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = PrintableSequenceAt(text, i);
    if (length > 0) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i++]);
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0xFu];
  }
  return shown;
}

// An outside text as standard error shows it: escaped, and past the
// longest length only its two ends with "..." between, cut between
// characters.
std::string ShownOutsideText(std::string_view text) {
  if (text.size() <= kLongestShownText) return Escaped(text);
  std::size_t frontEnd = kShownAtEachEnd;
  for (int i = 0; i < 3 && IsContinuationByte(text[frontEnd]); ++i) --frontEnd;
  std::size_t backStart = text.size() - kShownAtEachEnd;
  for (int i = 0; i < 3 && IsContinuationByte(text[backStart]); ++i) ++backStart;
  return Escaped(text.substr(0, frontEnd)) + "..." + Escaped(text.substr(backStart));
}

}  // namespace

std::string ReportLine(const ErrorReport& report) {
  std::string line(MessageText(report.message));
  line += " in module TALLYCNF at address ";
  line += HexWord(report.location.segment) + ":" + HexWord(report.location.offset);
  return line;
}

std::string FailedFileLine(const FailedFile& file) {
  return "tallycnf: " + ShownOutsideText(file.path) + ": " + ShownOutsideText(file.reason) + "\n";
}

std::string SettingsNoteLines(const SettingsNotes& notes) {
  std::string lines;
  if (notes.loneLineFeedLine != 0) {
    lines += "tallycnf: TALLYCNF.CFG: line " + std::to_string(notes.loneLineFeedLine) +
             " ends in LF alone, not CR LF, and runs into the next line as one item;"
             " tallycnf INSTALL or unix2dos gives the file CR LF line ends\n";
  }
  if (notes.nulByteLine != 0) {
    lines += "tallycnf: TALLYCNF.CFG: line " + std::to_string(notes.nulByteLine) +
             " holds NUL bytes, which are left out of the item they are in;"
             " a level of NUL bytes alone reads as 0\n";
  }
  return lines;
}

void PrintErrorReport(TextConsole& console, const ErrorReport& report) {
  const bool onScreen = ChooseReportOutput(console) == ReportOutput::Screen;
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
