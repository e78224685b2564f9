#include "scan/message_counter.h"

#include <gtest/gtest.h>

#include "console/progress_box.h"
#include "failure/error_locations.h"
#include "support/board_builder.h"
#include "support/fresh_board.h"
#include "support/raised_error.h"
#include "support/scratch_dir.h"

using tally::testing::FreshBoard;

namespace tally::testing {
namespace {

TEST(ConferenceNumberText, HasAtLeastTwoDigits) {
  const std::vector<std::pair<std::int16_t, std::string>> cases = {
      {1, "01"}, {7, "07"}, {9, "09"}, {10, "10"}, {42, "42"}, {99, "99"}, {100, "100"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(ConferenceNumberText(number), text);
}

ConferenceTable TableOf(int count) {
  ConferenceTable table;
  table.count = static_cast<std::int16_t>(count);
  return table;
}

RunSettings SettingsWithMessageArea(const std::string& path) {
  RunSettings settings;
  settings.messageAreaPath = path;
  return settings;
}

TEST(CountMessages, CountsSixteenBytesAMessageRoundingTiesToEven) {
  ScratchDir board;
  MakeDirectory(board / "msgs");
  const std::vector<std::pair<std::int64_t, std::int16_t>> cases = {
      {0, 0}, {7, 0}, {8, 0}, {9, 1}, {16, 1}, {24, 2}, {40, 2}, {160, 10}, {524279, 32767},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    MakeIndexFile(board / "msgs", static_cast<int>(i + 1), cases[i].first);
  }
  WorkingDirectory here(board.path());
  TextConsole console;
  ConferenceTable table = TableOf(static_cast<int>(cases.size()));

  CountMessages(console, FreshBoard(), SettingsWithMessageArea("msgs\\"), table);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(table.entry[i + 1].messageCount, cases[i].second) << cases[i].first << " bytes";
  }
}

TEST(CountMessages, JoinsTheMessageAreaPathAsStored) {
  struct Case {
    std::string path;
    std::string directory;  // where the index files are, under the board
    std::string prefix;     // what the names start with there
  };
  const std::vector<Case> cases = {
      {"msgs\\", "msgs", ""},
      {"msgs/", "msgs", ""},
      {"", ".", ""},
      {"msgs", ".", "msgs"},  // no backslash added
  };
  for (const Case& c : cases) {
    ScratchDir board;
    MakeDirectory(board / "msgs");
    // Conference i has i messages; 7, 42 and 100 show the number texts.
    for (int i = 1; i <= 100; ++i) {
      MakeFileOfLength(board / (c.directory + "/" + c.prefix + "sfmsg" + (i < 10 ? "0" : "") +
                                std::to_string(i) + ".idx"),
                       16 * i);
    }
    WorkingDirectory here(board.path());
    TextConsole console;
    ConferenceTable table = TableOf(100);

    CountMessages(console, FreshBoard(), SettingsWithMessageArea(c.path), table);

    EXPECT_EQ(table.entry[7].messageCount, 7) << c.path;
    EXPECT_EQ(table.entry[42].messageCount, 42) << c.path;
    EXPECT_EQ(table.entry[100].messageCount, 100) << c.path;
  }
}

TEST(CountMessages, MissingIndexFileOrDirectoryOrTooLongFileEndsTheRun) {
  ScratchDir board;
  MakeDirectory(board / "msgs");
  MakeIndexFile(board / "msgs", 1, 16);
  MakeIndexFile(board / "msgs", 2, 524280);  // 32767.5 messages
  WorkingDirectory here(board.path());
  TextConsole console;

  ConferenceTable two = TableOf(2);
  ExpectRaised(
      [&] { CountMessages(console, FreshBoard(), SettingsWithMessageArea("msgs\\"), two); },
      ErrorMessage::Overflow, at::kIndexLength);
  EXPECT_EQ(two.entry[1].messageCount, 1);

  MakeIndexFile(board / "msgs", 2, 32);
  ConferenceTable three = TableOf(3);
  ExpectRaised(
      [&] { CountMessages(console, FreshBoard(), SettingsWithMessageArea("msgs\\"), three); },
      ErrorMessage::FileNotFound, at::kIndexOpen);

  ConferenceTable one = TableOf(1);
  ExpectRaised(
      [&] { CountMessages(console, FreshBoard(), SettingsWithMessageArea("nowhere\\"), one); },
      ErrorMessage::PathNotFound, at::kIndexOpen);
}

// The glyphs of a row from a column on, as many as the text has.
std::string GlyphsAt(const ScreenModel& screen, int row, int column, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += static_cast<char>(screen.at(row, column + static_cast<int>(i)).glyph);
  }
  return text;
}

// The cells from the column on hold the text, every cell in these colours.
void ExpectCells(const ScreenModel& screen, int row, int column, const std::string& text,
                 int foreground, int background) {
  EXPECT_EQ(GlyphsAt(screen, row, column, text.size()), text)
      << "row " << row << ", column " << column;
  for (int c = column; c < column + static_cast<int>(text.size()); ++c) {
    EXPECT_EQ(screen.at(row, c).foreground, foreground) << "row " << row << ", column " << c;
    EXPECT_EQ(screen.at(row, c).background, background) << "row " << row << ", column " << c;
  }
}

const std::string kLine = "\xC4";  // single horizontal
const std::string kBar = "\xB3";   // single vertical
const std::string kBullet = kBar + " \xFE ";

std::string Rep(const std::string& text, int n) {
  std::string result;
  for (int i = 0; i < n; ++i) result += text;
  return result;
}

// The box as the layout table draws it, with the three value fields as
// given, each from its column on: number to column 56, count to 57 (58
// when it blanks the edge), level as far as it is in the level colours.
void ExpectBox(const ScreenModel& screen, const std::string& number, const std::string& count,
               const std::string& level, int levelForeground) {
  ExpectCells(screen, 10, 22, "\xDA" + Rep(kLine, 35), 15, 1);
  ExpectCells(screen, 10, 58, "\xBF", 0, 1);
  ExpectCells(screen, 11, 22, kBullet, 15, 1);
  ExpectCells(screen, 11, 26, "Reading conference", 14, 1);
  ExpectCells(screen, 11, 44, "    :", 15, 1);
  ExpectCells(screen, 11, 49, number, 15, 1);
  ExpectCells(screen, 11, 57, " " + kBar, 0, 1);
  ExpectCells(screen, 12, 22, kBullet, 15, 1);
  ExpectCells(screen, 12, 26, "Messages found", 9, 1);
  ExpectCells(screen, 12, 40, "        :", 15, 1);
  ExpectCells(screen, 12, 49, count, 15, 1);
  if (count.size() < 10) ExpectCells(screen, 12, 58, kBar, 0, 1);
  ExpectCells(screen, 13, 22, kBullet, 15, 1);
  ExpectCells(screen, 13, 26, "Writing file for sec", 12, 1);
  ExpectCells(screen, 13, 46, "  : ", 15, 1);
  ExpectCells(screen, 13, 50, level, levelForeground, 1);
  ExpectCells(screen, 13, 57, " " + kBar, 0, 1);
  ExpectCells(screen, 14, 22, "\xC0", 15, 1);
  ExpectCells(screen, 14, 23, Rep(kLine, 35) + "\xD9", 0, 1);
}

// A cleared screen over a board in the current directory, whose index
// files the listing run counts from the message area "".
class ProgressBox : public ::testing::Test {
 protected:
  ProgressBox() { ClearScreen(console_); }

  // Conferences 1 on, with index files of these lengths, counted.
  void CountConferences(const std::vector<std::int64_t>& indexLengths) {
    for (std::size_t i = 0; i < indexLengths.size(); ++i) {
      MakeIndexFile(board_.path(), static_cast<int>(i + 1), indexLengths[i]);
    }
    ConferenceTable table = TableOf(static_cast<int>(indexLengths.size()));
    CountMessages(console_, FreshBoard(), SettingsWithMessageArea(""), table);
  }

  ScratchDir board_;
  WorkingDirectory here_{board_.path()};
  TextConsole console_;
};

TEST_F(ProgressBox, ShowsTheLastConferenceAndItsCount) {
  std::vector<std::int64_t> lengths;
  for (int i = 1; i <= 12; ++i) lengths.push_back(16 * i);
  lengths[2] = 16 * 32767;

  CountConferences(lengths);

  // The earlier five-digit count of conference 3 is gone with the redrawn
  // box; the field's blanks cover what a longer number left.
  ExpectBox(console_.screen, " 12     ", " 12      ", "       ", 15);
  EXPECT_EQ(console_.screen.row, 13);
  EXPECT_EQ(console_.screen.column, 1);
  EXPECT_EQ(console_.screen.foreground, 15);
  EXPECT_EQ(console_.screen.background, 1);
  // Nothing outside the box was touched.
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(console_.screen.at(9, c), (Cell{' ', 7, 0}));
    EXPECT_EQ(console_.screen.at(15, c), (Cell{' ', 7, 0}));
  }
}

// A five-digit count and its blanks reach column 58 and blank the edge.
TEST_F(ProgressBox, FiveDigitCountBlanksTheRightEdge) {
  CountConferences({16 * 32767});

  ExpectBox(console_.screen, " 1      ", " 32767    ", "       ", 15);
}

TEST_F(ProgressBox, LevelFieldIsClearedOverFourCellsOnly) {
  CountConferences({16});

  // The first clearing is in the colours the counting left, 15 on 1.
  ShowWritingLevel(console_, 10);
  ExpectCells(console_.screen, 13, 50, "10", 4, 1);
  ExpectCells(console_.screen, 13, 52, "     ", 15, 1);
  EXPECT_EQ(console_.screen.row, 14);
  EXPECT_EQ(console_.screen.column, 1);

  ShowWritingLevel(console_, -32768);
  ExpectCells(console_.screen, 13, 50, "-32768", 4, 1);
  ShowWritingLevel(console_, 7);
  ExpectCells(console_.screen, 13, 50, "7   68", 4, 1);
  ExpectBox(console_.screen, " 1      ", " 1       ", "7   68", 4);
  ExpectCells(console_.screen, 13, 56, " ", 15, 1);
  EXPECT_EQ(console_.screen.foreground, 4);
  EXPECT_EQ(console_.screen.background, 1);
}

// An empty table draws no box and opens nothing; the level is written on
// the bare screen, cleared in the colours that were set.
TEST_F(ProgressBox, EmptyTableDrawsNothingAndTheLevelStillShows) {
  SetColours(console_, 15, 0);
  const ScreenModel before = console_.screen;
  ConferenceTable table;

  CountMessages(console_, FreshBoard(), SettingsWithMessageArea("nowhere\\"), table);
  EXPECT_EQ(console_.screen.cells, before.cells);

  ShowWritingLevel(console_, 255);
  ExpectCells(console_.screen, 13, 50, "255", 4, 1);
  ExpectCells(console_.screen, 13, 53, " ", 15, 0);
  ExpectCells(console_.screen, 13, 49, " ", 7, 0);
  ExpectCells(console_.screen, 13, 54, " ", 7, 0);
}

}  // namespace
}  // namespace tally::testing
