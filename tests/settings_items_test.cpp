#include "settings/settings_items.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "failure/error_locations.h"
#include "failure/error_report.h"
#include "support/raised_error.h"

namespace tally {
namespace {

using namespace std::string_literals;
using testing::ExpectRaised;

// Reads every item up to the end-of-file test.
std::vector<Text> AllItems(const std::string& contents) {
  SettingsInput input = StartSettingsInput(contents);
  std::vector<Text> items;
  while (!AtEndOfSettings(input)) items.push_back(ReadSettingsItem(input));
  return items;
}

std::vector<std::int16_t> LevelsOf(const RunSettings& settings) {
  return {settings.levels.level.begin() + 1,
          settings.levels.level.begin() + 1 + settings.levels.count};
}

TEST(SettingsItems, PlainItemsEndAtCommasAndCarriageReturns) {
  struct Case {
    std::string contents;
    std::vector<Text> items;
  };
  const std::vector<Case> cases = {
      {"abc,def\r\nghi", {"abc", "def", "ghi"}},
      {"a\rb", {"a", "b"}},          // a CR alone is a line end
      {"a\nb\nc", {"abc"}},          // a bare LF is dropped and ends nothing
      {"a\n\rb\r\nc", {"ab", "c"}},  // so is a CR right behind it
      {"a\n\r\nb", {"ab"}},          // ... and the LF after that CR
      {"a\0b,\0"s, {"ab", ""}},      // NUL bytes are dropped
      {"  ab  ,  c", {"ab", "c"}},   // outer blanks go
      {"\t\tab\tc", {"ab\tc"}},      // tabs only at the start
      {" \t x ", {" x"}},            // blanks behind a dropped tab stay
      {"ab\t\r\n", {"ab\t"}},        // a trailing tab stays
      {"\t   ", {""}},
      {"a,,b", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n", {""}},               // a dropped LF still starts an item
      {"ab\x1A,cd\r\n", {"ab"}},  // Ctrl-Z is the end of the file
      {"ab\r\n\x1A", {"ab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(AllItems(c.contents), c.items) << '"' << c.contents << '"';
}

TEST(SettingsItems, QuotedItemsKeepLineEndsCommasAndBlanks) {
  struct Case {
    std::string contents;
    std::vector<Text> items;
  };
  const std::vector<Case> cases = {
      {"\"a, b\r\n c \"  ,x", {"a, b\r\n c ", "x"}},
      {"  \"\t a\"\r\nb", {"\t a", "b"}},
      {"\"a\0b\""s, {"ab"}},
      {"\"abc", {"abc"}},  // no closing quote: up to the end
      {"\"ab\x1A"
       "cd\"",
       {"ab"}},  // Ctrl-Z ends it too
      {"\"a\"  x,y", {"a", "x", "y"}},
      {"\"a\"b", {"a", "b"}},
      {"\"\"", {""}},
      // Behind the quote only a comma or a CR LF pair is consumed; a CR on
      // its own is left and ends the next, empty, item.
      {"\"a\"\rb", {"a", "", "b"}},
      {"x\"y\"", {"x\"y\""}},  // a quote inside a plain item is a character
  };
  for (const Case& c : cases) EXPECT_EQ(AllItems(c.contents), c.items) << '"' << c.contents << '"';
}

TEST(SettingsItems, EndOfFileTestSkipsNothingAndBlanksAloneAreNoItem) {
  SettingsInput input = StartSettingsInput("a\r\n  ");
  EXPECT_EQ(ReadSettingsItem(input), "a");
  EXPECT_FALSE(AtEndOfSettings(input));
  try {
    ReadSettingsItem(input);
    ADD_FAILURE() << "no failure";
  } catch (const ErrorReport& report) {
    EXPECT_EQ(report.message, ErrorMessage::InputPastEndOfFile);
    EXPECT_EQ(report.location.offset, at::kSettingsRead.offset);
  }
  for (const auto& [contents, atEnd] : std::vector<std::pair<std::string, bool>>{{"", true},
                                                                                 {"\x1A"
                                                                                  "abc",
                                                                                  true},
                                                                                 {"\r", false},
                                                                                 {"\n", false}}) {
    SettingsInput at = StartSettingsInput(contents);
    EXPECT_EQ(AtEndOfSettings(at), atEnd) << '"' << contents << '"';
  }
}

// A text holds 32767 characters: an item that would need more ends the
// run. Only what the item keeps counts: blanks at its end and NUL bytes
// are no part of it.
TEST(SettingsItems, AnItemLongerThanATextIsOutOfStringSpace) {
  struct Case {
    const char* what;
    std::string contents;
    std::optional<std::size_t> length;  // of the item read; none: it fails
  };
  const std::string longest(kLongestText, 'x');
  const std::vector<Case> cases = {
      {"the longest text", longest + "\r\n", kLongestText},
      {"one more", longest + "x\r\n", std::nullopt},
      {"inner blanks count", "x" + std::string(kLongestText - 1, ' ') + "x", std::nullopt},
      {"blanks at the end do not", longest + std::string(100000, ' ') + ",", kLongestText},
      {"nor blanks before it", std::string(100000, ' ') + longest, kLongestText},
      {"nor NUL bytes", "x" + std::string(100000, '\0') + longest.substr(1), kLongestText},
      {"quoted, the longest", '"' + longest + '"', kLongestText},
      {"quoted, one more", '"' + longest + " \"", std::nullopt},
      {"a megabyte", std::string(1 << 20, '7') + "\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SettingsInput input = StartSettingsInput(c.contents);
    if (c.length) {
      EXPECT_EQ(ReadSettingsItem(input).size(), *c.length) << c.what;
    } else {
      ExpectRaised([&] { ReadSettingsItem(input); }, ErrorMessage::OutOfStringSpace,
                   at::kSettingsItemLength, c.what);
    }
  }
}

TEST(SettingsContents, ReadsTwoPathsAndTheLevelsInFileOrder) {
  const RunSettings settings = ReadSettingsContents("C:\\MSGS\\\r\nC:\\DISP\\\r\n10\r\n");
  EXPECT_EQ(settings.messageAreaPath, "C:\\MSGS\\");
  EXPECT_EQ(settings.displayAreaPath, "C:\\DISP\\");
  EXPECT_EQ(LevelsOf(settings), std::vector<std::int16_t>{10});

  const RunSettings quoted = ReadSettingsContents("  \"C:\\MY, DIR\\\"\r\n  D:\\  \r\n5\r\n");
  EXPECT_EQ(quoted.messageAreaPath, "C:\\MY, DIR\\");
  EXPECT_EQ(quoted.displayAreaPath, "D:\\");

  const RunSettings empty = ReadSettingsContents("\r\n\r\n5\r\n");
  EXPECT_EQ(empty.messageAreaPath, "");
  EXPECT_EQ(empty.displayAreaPath, "");
}

TEST(SettingsContents, JudgesEachLevelByItsFirstFourCharacters) {
  struct Case {
    std::string levelLines;  // behind the two path lines
    std::vector<std::int16_t> levels;
  };
  const std::vector<Case> cases = {
      {"10\r\n20", {10, 20}},  // last line without CR LF
      {"10\r\n\x1A", {10}},    // Ctrl-Z behind the last CR LF
      {"10\r\n\x1A"
       "20\r\n",
       {10}},
      {"10\r\n\r\n", {10, 0}},                    // an empty last line is a level 0
      {"abc\r\n0\r\n\r\n30\r\n", {0, 0, 0, 30}},  // and the levels behind are read
      {"12345\r\n", {1234}},
      {"-999\r\n", {-999}},
      {"      100\r\n", {100}},
      {"\t 12345\r\n", {123}},  // the blank behind a tab counts
      {"10,20\r\n", {10, 20}},
      {"2.5\r\n3.5\r\n", {2, 4}},
      {"&HFFFF\r\n", {255}},
      {"7 dwarfs\r\n", {7}},
      {"\"15\"\r\n", {15}},
  };
  for (const Case& c : cases) {
    const std::string contents = "C:\\M\\\r\nC:\\D\\\r\n" + c.levelLines;
    EXPECT_EQ(LevelsOf(ReadSettingsContents(contents)), c.levels) << '"' << c.levelLines << '"';
  }
}

TEST(SettingsContents, CommaInAPathShiftsTheItems) {
  const RunSettings settings = ReadSettingsContents("C:\\A,B\\\r\nC:\\D\\\r\n10\r\n");
  EXPECT_EQ(settings.messageAreaPath, "C:\\A");
  EXPECT_EQ(settings.displayAreaPath, "B\\");
  EXPECT_EQ(LevelsOf(settings), (std::vector<std::int16_t>{0, 10}));
}

TEST(SettingsContents, KeepsTheFirstHundredLevels) {
  std::string contents = "M\r\nD\r\n";
  for (int i = 1; i <= 105; ++i) contents += std::to_string(i) + "\r\n";
  contents += "4E4\r\n  ";  // never read: would fail twice over
  const RunSettings settings = ReadSettingsContents(contents);
  ASSERT_EQ(settings.levels.count, 100);
  EXPECT_EQ(settings.levels.level[1], 1);
  EXPECT_EQ(settings.levels.level[100], 100);
}

TEST(SettingsContents, FailsOnTooFewItemsTrailingBlanksAndHugeLevels) {
  for (const std::string& contents :
       {""s, "   "s, "C:\\M\\\r\n"s, "C:\\M\\\r\nC:\\D\\\r\n"s, "C:\\M\\\r\nC:\\D\\\r\n   "s,
        "C:\\M\\\r\nC:\\D\\\r\n10\r\n   "s,
        "C:\\M\\\r\nC:\\D\\\r\n\x1A"
        "10\r\n"s,
        // lines ended by a bare LF run together into one item
        "C:\\M\\\nC:\\D\\\n10\n"s}) {
    ExpectRaised([&] { ReadSettingsContents(contents); }, ErrorMessage::InputPastEndOfFile,
                 at::kSettingsRead, '"' + contents + '"');
  }
  for (const std::string& level : {"4E4"s, "9E9"s, "-4E4"s}) {
    const std::string contents = "M\r\nD\r\n" + level + "\r\n";
    ExpectRaised([&] { ReadSettingsContents(contents); }, ErrorMessage::Overflow,
                 at::kSettingsLevel, '"' + contents + '"');
  }
}

// The notes of a reading, whether it completed or failed.
SettingsNotes NotesOf(const std::string& contents) {
  SettingsNotes notes;
  try {
    (void)ReadSettingsContents(contents, notes);
  } catch (const ErrorReport&) {
  }
  return notes;
}

// The first LF without its CR and the first NUL byte are noted by their
// line, counted by LFs from 1, wherever the reader meets them; what lies
// behind the point where the reading stops is not looked at.
TEST(SettingsContents, NotesTheLinesOfTheFirstLoneLineFeedAndNulByte) {
  std::string hundredLevels = "M\r\nD\r\n";
  for (int i = 1; i <= 100; ++i) hundredLevels += "1\r\n";
  struct Case {
    std::string contents;
    std::int64_t loneLineFeedLine, nulByteLine;
  };
  const std::vector<Case> cases = {
      {"M\r\nD\r\n10\r\n20\r\n", 0, 0},
      {"M\nD\n10\n", 1, 0},  // one item: the reading fails, the note stays
      {"M\r\nD\r\n10\n20\n30\n", 3, 0},
      {"\r\n\r\n\r\n\r\n5\n", 5, 0},
      {"M\r\nD\r\n10\n\r20\r\n", 3, 0},     // LF CR is no line end either
      {"\"M\nX\"\r\nD\r\n10\r\n", 1, 0},    // kept inside quotes, and noted
      {"\"M\r\nX\"\r\nD\r\n10\r\n", 0, 0},  // CR LF inside quotes is a line end
      {"\"M\"\nD\r\n10\r\n", 1, 0},         // behind the closing quote
      {"M\r\nD\0\r\n1\0\n0\r\n"s, 3, 2},    // the first NUL and LF alone
      {"M\r\nD\r\n10\r\n\x1A\n\0"s, 0, 0},  // behind a Ctrl-Z
      {hundredLevels + "\n\0"s, 0, 0},      // behind the hundredth level
  };
  for (const Case& c : cases) {
    const SettingsNotes notes = NotesOf(c.contents);
    EXPECT_EQ(notes.loneLineFeedLine, c.loneLineFeedLine) << '"' << c.contents << '"';
    EXPECT_EQ(notes.nulByteLine, c.nulByteLine) << '"' << c.contents << '"';
  }
}

}  // namespace
}  // namespace tally
