/*
 * Feeds scripted lines to the install dialogue and checks the resulting screen cells, cursor and
 * settings file byte for byte. Each dialogue test passes its lines through RunInstall, which
 * returns the console for inspection, while the file is read back from the scratch directory the
 * fixture works in. Input is consumed strictly in order: two paths, the levels up to the ending
 * entry, then the answer to the save question, so one line too many or too few shifts the meaning
 * of those behind it. Row numbers in the tests follow from that sequence, with the first path
 * prompt on row 3.
 */
#include "settings/install_dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_session.h"
#include "console/screen_chrome.h"
#include "settings/settings_file.h"
#include "support/fresh_board.h"
#include "support/scratch_dir.h"
#include "support/screen_rows.h"

using tally::testing::FreshBoard;

namespace tally {
namespace {

using testing::FileExists;
using testing::ReadBytesOfFile;
using testing::RowText;
using testing::ScratchDir;
using testing::WithoutTrailingBlanks;
using testing::WorkingDirectory;
using testing::WriteBytesToFile;

// The rows first to last, each without its trailing blanks.
std::vector<std::string> RowsFrom(const ScreenModel& screen, int first, int last) {
  std::vector<std::string> rows;
  for (int r = first; r <= last; ++r) rows.push_back(WithoutTrailingBlanks(RowText(screen, r)));
  return rows;
}

// Each typed line followed by CR LF.
std::string Typed(const std::vector<std::string>& lines) {
  // An empty string becomes a bare CR LF, which is how a test presses Enter on an empty line. No
  // line end is added for an empty list.
  std::string script;
  for (const std::string& line : lines) script += line + "\r\n";
  return script;
}

// The install run in the current directory: a cleared screen, the banner
// and the dialogue, with the lines typed from the script.
TextConsole RunInstall(const std::vector<std::string>& typed) {
  TextConsole console = OpenScriptedConsole(Typed(typed));
  // The order fixes the row numbers: the banner goes onto the cleared screen first, and the
  // dialogue continues below it.
  ClearScreen(console);
  TitleBanner(console, BannerForm::Install);
  RunInstallDialogue(console, FreshBoard());
  return console;
}

// The settings file as the dialogue writes it: each line, then CR LF.
std::string SettingsBytes(const std::vector<std::string>& lines) {
  return Typed(lines);
}

// Gives each test its own scratch directory as the current one. dir_ has to be declared before
// inDir_, whose initialiser calls dir_.path(); members are built in declaration order and
// destroyed in reverse.
class InstallDialogue : public ::testing::Test {
 protected:
  std::string SettingsFile() const { return dir_ / "TALLYCNF.CFG"; }

  ScratchDir dir_;
  WorkingDirectory inDir_{dir_.path()};
};

TEST_F(InstallDialogue, TwoLevelsSavedShowEveryPromptAndTheReviewRowByRow) {
  const TextConsole console = RunInstall({"C:\\MSGS", " c:\\disp\\ ", "10", "50", "", "y"});
  const std::vector<std::string> expected = {
      "",
      " \xFE Enter path to message area :",
      " :C:\\MSGS",
      " \xFE Enter path to display area :",
      " : c:\\disp\\",
      " \xFE Enter Security level or blank line to end",
      " \xFE Sec # 1: 10",
      " \xFE Sec # 2: 50",
      " \xFE Sec # 3:",
      "",
      "",
      " \xFE Line 1...C:\\MSGS\\",
      " \xFE Line 2...c:\\disp\\",
      " \xFE Line 3...10",
      " \xFE Line 4...50",
      " \xFE Do you wish to save current setting (N/y) y \xFE Saving current changes ....",
      "",
  };
  // Row 6 echoes the second path with its leading blank, as typed, whereas row 14 reviews the
  // stored form without it. The first path gains its closing backslash in the review on row 13.
  EXPECT_EQ(RowsFrom(console.screen, 2, 18), expected);
  EXPECT_EQ(console.screen.row, 18);
  EXPECT_EQ(console.screen.column, 1);
  EXPECT_EQ(ReadBytesOfFile(SettingsFile()),
            SettingsBytes({"C:\\MSGS\\", "c:\\disp\\", "10", "50"}));

  // Bullets and everything after a prompt in 15 on 0, prompt texts in 9 on 0.
  const auto colours = [&](int row, int column) {
    const Cell& cell = console.screen.at(row, column);
    return std::pair<int, int>(cell.foreground, cell.background);
  };
  const std::pair<int, int> white{15, 0}, blue{9, 0};
  EXPECT_EQ(colours(3, 2), white);    // bullet
  EXPECT_EQ(colours(3, 4), blue);     // "Enter path ..."
  EXPECT_EQ(colours(4, 1), white);    // " :" of the line input
  EXPECT_EQ(colours(4, 3), white);    // typed path
  EXPECT_EQ(colours(8, 4), blue);     // "Sec # 1: "
  EXPECT_EQ(colours(8, 13), white);   // typed level
  EXPECT_EQ(colours(13, 4), blue);    // "Line 1..."
  EXPECT_EQ(colours(13, 13), white);  // the entry
  // The question's text fills columns 4 to 38, so column 39 is the blank behind "setting", still
  // in the prompt colour. "(N/y) " takes 40 to 45, which puts the answer on 46 and the next bullet
  // on 48.
  EXPECT_EQ(colours(17, 39), blue);   // "... setting "
  EXPECT_EQ(colours(17, 40), white);  // "(N/y) "
  EXPECT_EQ(colours(17, 46), white);  // the answer
  EXPECT_EQ(colours(17, 48), white);  // the saving message's bullet
  EXPECT_EQ(colours(17, 50), white);  // and its text
}

TEST(NormaliseAreaPath, TrimsAndEndsInABackslash) {
  // A path of blanks is trimmed to nothing and then gets its backslash, like the empty one. A
  // closing slash does not count as a backslash, so "C:/MSGS/" still gains one, while blanks
  // inside a path stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\\"},
      {"    ", "\\"},
      {"C:", "C:\\"},
      {"C:\\MSGS\\", "C:\\MSGS\\"},
      {"C:/MSGS/", "C:/MSGS/\\"},
      {"  d:\\my msgs  ", "d:\\my msgs\\"},
      {"\\", "\\"},
  };
  for (const auto& [typed, stored] : cases) {
    EXPECT_EQ(NormaliseAreaPath(typed), stored) << '"' << typed << '"';
  }
}

TEST_F(InstallDialogue, LevelsAreKeptAsTypedAndTheEntryReadAsZeroEndsTheLoop) {
  struct Case {
    std::vector<std::string> levels;  // typed, the ending entry included
    std::vector<std::string> saved;   // the level lines of the file
  };
  // What ends the loop is the numeric reading, not the text: "abc", "x7" and blanks read as zero,
  // but "0.4" and "20x" do not. The ending entry itself is not saved.
  const std::vector<Case> cases = {
      {{""}, {}},
      {{"  10  ", " -5", "   "}, {"  10  ", " -5"}},
      {{"0.4", "20x", "0"}, {"0.4", "20x"}},
      {{"1e1", "abc"}, {"1e1"}},
      {{"7", "x7"}, {"7"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> typed = {"C:\\M", "C:\\D"};
    typed.insert(typed.end(), c.levels.begin(), c.levels.end());
    typed.push_back("y");
    // The cases share one directory, so each run replaces the file of the run before. The fourth
    // case saves fewer lines than the third, and the exact comparison would show any leftover.
    const TextConsole console = RunInstall(typed);

    std::vector<std::string> lines = {"C:\\M\\", "C:\\D\\"};
    lines.insert(lines.end(), c.saved.begin(), c.saved.end());
    EXPECT_EQ(ReadBytesOfFile(SettingsFile()), SettingsBytes(lines)) << c.levels.front();

    // The level prompts start on row 8; two empty lines, then the review of
    // the saved lines, then the save question.
    const int firstReviewRow = 8 + static_cast<int>(c.levels.size()) + 2;
    // For {"7", "x7"} the review starts on row 8 + 2 + 2 = 12, its three lines fill rows 12 to 14,
    // and the question stands on row 15.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string shown = " \xFE Line " + std::to_string(i + 1) + "..." + lines[i];
      // Blanks behind a level such as "  10  " look like empty cells on the screen, so both sides
      // are cut; the file comparison above covers those blanks.
      EXPECT_EQ(
          WithoutTrailingBlanks(RowText(console.screen, firstReviewRow + static_cast<int>(i))),
          shown.substr(0, shown.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(WithoutTrailingBlanks(
                  RowText(console.screen, firstReviewRow + static_cast<int>(lines.size()))),
              " \xFE Do you wish to save current setting (N/y) y \xFE Saving current changes ....");
  }
}

TEST_F(InstallDialogue, TheEighthLevelPromptEndsTheLoopAndTheNextLineAnswers) {
  // The eighth entry is nonzero and still ends the loop without being saved, so "y" follows
  // directly with no blank line between. At most seven levels reach the file.
  const TextConsole console =
      RunInstall({"C:\\M", "C:\\D", "1", "2", "3", "4", "5", "6", "7", "8", "y"});
  // Eight level rows, two empty rows, nine review lines, the question and
  // the line end behind the saving message: the window has scrolled four
  // rows.
  EXPECT_EQ(WithoutTrailingBlanks(RowText(console.screen, 11)), " \xFE Sec # 8: 8");
  EXPECT_EQ(
      RowsFrom(console.screen, 12, 24),
      (std::vector<std::string>{
          "",
          "",
          " \xFE Line 1...C:\\M\\",
          " \xFE Line 2...C:\\D\\",
          " \xFE Line 3...1",
          " \xFE Line 4...2",
          " \xFE Line 5...3",
          " \xFE Line 6...4",
          " \xFE Line 7...5",
          " \xFE Line 8...6",
          " \xFE Line 9...7",
          " \xFE Do you wish to save current setting (N/y) y \xFE Saving current changes ....",
          "",
      }));
  EXPECT_EQ(ReadBytesOfFile(SettingsFile()),
            SettingsBytes({"C:\\M\\", "C:\\D\\", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(InstallDialogue, OnlyTheSingleLetterYSavesAndAnyOtherAnswerKeepsTheOldFile) {
  // The blanks around 99, the missing closing backslash-free paths and the final 0x1A byte make
  // this differ from the saved form, so an unwanted save cannot pass unnoticed.
  const std::string old = "OLD\\\r\nFILE\\\r\n 99 \r\n\x1A";
  const std::string saved = SettingsBytes({"C:\\M\\", "C:\\D\\", "10"});
  const std::vector<std::pair<std::string, bool>> answers = {
      {"y", true},  {"Y", true}, {"yes", false}, {"n", false},
      {"N", false}, {"", false}, {" y", false},  {"y ", false},
  };
  for (const auto& [answer, saves] : answers) {
    // Put back on each pass, since an answer that saves replaces it.
    WriteBytesToFile(SettingsFile(), old);
    const TextConsole console = RunInstall({"C:\\M", "C:\\D", "10", "", answer});
    EXPECT_EQ(ReadBytesOfFile(SettingsFile()), saves ? saved : old) << '"' << answer << '"';
    const std::string question = " \xFE Do you wish to save current setting (N/y) " + answer;
    // Two level prompts and three review lines place the question on row 8 + 2 + 2 + 3 = 15.
    // Without a save the expected text loses its trailing blanks, as the empty answer and "y "
    // leave some at the end.
    EXPECT_EQ(WithoutTrailingBlanks(RowText(console.screen, 15)),
              saves ? question + " \xFE Saving current changes ...."
                    : question.substr(0, question.find_last_not_of(' ') + 1))
        << '"' << answer << '"';
  }
}

TEST_F(InstallDialogue, InputEndingBeforeTheAnswerWritesNothing) {
  try {
    // The empty line ends the levels, so the script runs out exactly at the save question, when
    // the values are complete but not yet confirmed.
    RunInstall({"C:\\M", "C:\\D", "10", ""});
    ADD_FAILURE() << "the dialogue ended without an answer";
  } catch (const ErrorReport& report) {
    EXPECT_EQ(report.message, ErrorMessage::InputPastEndOfFile);
  }
  EXPECT_FALSE(FileExists(SettingsFile()));
}

TEST_F(InstallDialogue, TheSavedFileReadsBackToTheSamePathsAndLevels) {
  RunInstall({"  C:\\BBS\\MSGS ", "D:", " 10", "-5 ", "250", "0.4", "", "Y"});
  SettingsNotes notes;
  // No path is passed here, so the file is found through the current directory that the fixture
  // set.
  const RunSettings settings = ReadSettingsFile(FreshBoard(), notes);
  EXPECT_EQ(settings.messageAreaPath, "C:\\BBS\\MSGS\\");
  EXPECT_EQ(settings.displayAreaPath, "D:\\");
  // Stops the test on a wrong count, before the entries are looked at. Levels are indexed from 1,
  // so four of them occupy 1 to 4.
  ASSERT_EQ(settings.levels.count, 4);
  EXPECT_EQ(settings.levels.level[1], 10);
  EXPECT_EQ(settings.levels.level[2], -5);
  EXPECT_EQ(settings.levels.level[3], 250);
  EXPECT_EQ(settings.levels.level[4], 0);  // 0.4 continues the dialogue, reads as 0
}

}  // namespace
}  // namespace tally
