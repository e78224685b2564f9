// The install run's dialogue: the two area paths, up to seven security
// levels, a review of the lines and the question whether to save them as
// the settings file.
#include "settings/install_dialogue.h"

#include <array>
#include <cstdint>
#include <span>

#include "console/line_input.h"
#include "console/screen_chrome.h"
#include "settings/settings_file.h"
#include "text/box_characters.h"
#include "text/parse_number.h"

namespace tally {
namespace {

// The lines of the future settings file. Entry 0 is never used; entries 1
// and 2 hold the paths, entries 3 to 10 the typed levels and the entry that
// ended the level loop.
using InstallLineTable = std::array<Text, 11>;
constexpr std::int16_t kLastEntry = 10;

Text ReadAreaPath(TextConsole& console, const Text& question) {
  PromptLine(console, question, LineEnd::After);
  return NormaliseAreaPath(ReadLine(console, " :", LineEnd::After));
}

// Fills entries 3 on and returns the line count: 2 plus the levels typed.
// An entry that reads as zero ends the loop; so does the entry in the last
// place of the table, whatever it holds, so that the table never overflows.
// The ending entry is stored but not counted.
std::int16_t ReadSecurityLevels(TextConsole& console, InstallLineTable& lines) {
  std::int16_t k = 2;
  PromptLine(console, "Enter Security level or blank line to end", LineEnd::After);
  while (true) {
    ++k;
    PromptLine(console, "Sec #" + NumberText(static_cast<std::int16_t>(k - 2)) + ": ",
               LineEnd::None);
    Text& entry = lines[static_cast<std::size_t>(k)];
    entry = ReadLine(console, "", LineEnd::None);
    EndLine(console);
    if (ParseNumber(entry) == 0.0 || k == kLastEntry) break;
  }
  return static_cast<std::int16_t>(k - 1);
}

void ReviewLines(TextConsole& console, const InstallLineTable& lines, std::int16_t lineCount) {
  EndLine(console);
  EndLine(console);
  for (std::int16_t i = 1; i <= lineCount; ++i) {
    // Nine characters before every entry, for one digit and for two.
    const Text filler = i < 10 ? "..." : "..";
    PromptLine(console, "Line" + NumberText(i) + filler, LineEnd::None);
    PrintText(console, lines[static_cast<std::size_t>(i)], LineEnd::After);
  }
}

bool AnswerIsYes(TextConsole& console) {
  PromptLine(console, "Do you wish to save current setting ", LineEnd::None);
  PrintText(console, "(N/y) ");
  return UpperCase(ReadLine(console, "", LineEnd::None)) == "Y";
}

}  // namespace

Text NormaliseAreaPath(const Text& typed) {
  Text path = TrimBlanks(typed);
  if (RightPart(path, 1) != "\\") path += '\\';
  return path;
}

void RunInstallDialogue(TextConsole& console, Board& board) {
  InstallLineTable lines{};
  lines[1] = ReadAreaPath(console, "Enter path to message area :");
  lines[2] = ReadAreaPath(console, "Enter path to display area :");
  const std::int16_t lineCount = ReadSecurityLevels(console, lines);
  ReviewLines(console, lines, lineCount);
  if (!AnswerIsYes(console)) return;
  PrintText(console, Text{' ', cp437::kSquareBullet, ' '} + "Saving current changes ....",
            LineEnd::After);
  WriteSettingsFile(board,
                    std::span<const Text>(lines).subspan(1, static_cast<std::size_t>(lineCount)));
}

}  // namespace tally
