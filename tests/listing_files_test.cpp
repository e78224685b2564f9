/*
 * Checks the listings at two levels: first as text built in memory from a conference table, then
 * as the .bbs and .clr files written for a list of access levels. Expected bytes come from the
 * ExpectedPlainFile and ExpectedColourFile helpers, so the first test checks those helpers by size
 * before the others lean on them. Rows are handed over as fields already padded to 11, 50 and 8
 * characters, which keeps the padding itself under test. The file tests work in a scratch
 * directory made the current one, since the display paths in the settings are relative.
 */
#include "listing/listing_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "failure/error_locations.h"
#include "listing/listing_lines.h"
#include "support/fresh_board.h"
#include "support/listing_expectations.h"
#include "support/raised_error.h"
#include "support/scratch_dir.h"

using tally::testing::FreshBoard;

namespace tally::testing {
namespace {

// Every fixed line, transcribed in the expectations, has the width and the
// byte count the line lists give: this guards the transcription itself.
TEST(ListingExpectations, FixedLinesHaveTheListedByteCounts) {
  const std::string totalField = "0" + Blanks(10);
  for (const std::string& line : ExpectedPlainFixedLines(totalField)) {
    // A plain line is 78 bytes without its line end; CR LF makes it the 80 that the file sizes and
    // row offsets below count with.
    EXPECT_EQ(line.size(), 78u);
  }
  const std::vector<std::size_t> colourBytes = {84,  150, 184, 168, 114, 102,
                                                108, 90,  126, 162, 138, 102};
  const std::vector<std::string> colour = ExpectedColourFixedLines(totalField);
  // An ASSERT, because the loop indexes colourBytes by the position in colour and must not run
  // past its end.
  ASSERT_EQ(colour.size(), colourBytes.size());
  for (std::size_t i = 0; i < colour.size(); ++i) {
    EXPECT_EQ(colour[i].size(), colourBytes[i]) << "line " << i + 1;
  }
  const ExpectedRow row{"1" + Blanks(10), Blanks(50), "0" + Blanks(7)};
  const std::string plain = ExpectedPlainFile({row}, totalField);
  const std::string colourFile = ExpectedColourFile({row}, totalField);
  // 12 fixed lines and the row, each with CR LF.
  EXPECT_EQ(plain.size(), 13u * 80u);
  // The row's own 132 bytes stand between the six fixed lines above the rows and the six below
  // them; the last term is CR LF for the 13 lines.
  EXPECT_EQ(colourFile.size(),
            84u + 150 + 184 + 168 + 114 + 102 + 132 + 108 + 90 + 126 + 162 + 138 + 102 + 13 * 2);
}

// One digit is padded to two with a zero, and longer text is cut to its first three characters,
// the sign included: -100 becomes "-10". Different levels can therefore share a text, as 100 and
// 1000 do, and with it their file names.
TEST(LevelText, FormsTwoOrThreeCharacters) {
  const std::vector<std::pair<std::int16_t, std::string>> cases = {
      {0, "00"},     {5, "05"},     {9, "09"},      {10, "10"},    {42, "42"},
      {100, "100"},  {255, "255"},  {999, "999"},   {1000, "100"}, {1009, "100"},
      {1234, "123"}, {9999, "999"}, {32767, "327"}, {-1, "-1"},    {-9, "-9"},
      {-10, "-10"},  {-99, "-99"},  {-100, "-10"},  {-999, "-99"}, {-32768, "-32"},
  };
  for (const auto& [level, text] : cases) EXPECT_EQ(LevelText(level), text) << level;
}

// Fills entries 1 to 100, as the table is counted from 1. Level 32767 keeps these conferences out
// of a listing for any lower level, and their one message would show in the total if one slipped
// in. Tests then overwrite just the entries they want listed.
ConferenceTable HundredConferences() {
  ConferenceTable table;
  table.count = 100;
  for (std::size_t i = 1; i <= 100; ++i) {
    table.entry[i] = {"Closed " + std::to_string(i), 32767, 1};
  }
  return table;
}

// A board that covers the fields: conference 9 with a 40-byte description
// of arbitrary bytes and 32767 messages, listed at its own level; 10 with
// an empty description and no messages; 100 with its wider number field.
// The total passes 32767 and is shown exactly.
TEST(BuildLevelListing, WritesEveryFieldAtItsWidth) {
  ConferenceTable table = HundredConferences();
  std::string longDescription = "Forty bytes: NUL";
  // Appended as a single character because a NUL inside the literal would end it there. The 16
  // bytes before it, the NUL and the 9 bytes after it make 26, so the resize adds 14 '#' to reach
  // 40.
  longDescription += '\0';
  longDescription += "\xFF\x01\x1B|tab\t|";
  longDescription.resize(40, '#');
  table.entry[9] = {longDescription, 10, 32767};
  table.entry[10] = {"", -1, 0};
  table.entry[100] = {"General", -32768, 5};
  // One level above the listing's 10, so neither its row nor its 7 messages may appear: the total
  // is 32767 + 0 + 5 = 32772.
  table.entry[11] = {"Just above", 11, 7};

  const LevelListing listing = BuildLevelListing(table, BuildListingParts(table), 10);

  const std::vector<ExpectedRow> rows = {
      {"9" + Blanks(10), longDescription + Blanks(10), "32767" + Blanks(3)},
      {"10" + Blanks(9), Blanks(50), "0" + Blanks(7)},
      {"100" + Blanks(9), "General" + Blanks(43), "5" + Blanks(7)},
  };
  EXPECT_EQ(listing.plain, ExpectedPlainFile(rows, "32772" + Blanks(6)));
  EXPECT_EQ(listing.colour, ExpectedColourFile(rows, "32772" + Blanks(6)));
  EXPECT_EQ(listing.total, "32772");
}

// Conference 100's row is one character wider in both files.
TEST(BuildLevelListing, RowOfConferenceHundredIsOneWider) {
  ConferenceTable table = HundredConferences();
  table.entry[100] = {"", 0, 0};
  const LevelListing listing = BuildLevelListing(table, BuildListingParts(table), 0);
  // Six fixed lines of 80 bytes come before the first row, and conference 100 is the only one
  // listed at level 0. Its line end is found at 79 instead of 78 because "100" is followed by the
  // same 10 - 1 blanks as "10", giving a 12-character field.
  const std::size_t rowStart = 6 * 80;
  EXPECT_EQ(listing.plain.find("\r\n", rowStart), rowStart + 79);
}

TEST(BuildLevelListing, ListsByTheSignedComparisonInTableOrder) {
  // The message counts are powers of two, so a total tells exactly which conferences were added:
  // level -1 gives 8 + 16 = 24. An unsigned comparison would rank -1 above 32767 and fail here.
  ConferenceTable table;
  table.count = 5;
  table.entry[1] = {"Top", 32767, 1};
  table.entry[2] = {"Ten", 10, 2};
  table.entry[3] = {"Zero", 0, 4};
  table.entry[4] = {"Minus one", -1, 8};
  table.entry[5] = {"Lowest", -32768, 16};
  struct Case {
    std::int16_t level;
    std::string total;
  };
  const std::vector<Case> cases = {
      {-32768, "16"}, {-2, "16"}, {-1, "24"}, {0, "28"}, {9, "28"}, {10, "30"}, {32767, "31"},
  };
  for (const Case& c : cases) {
    std::vector<ExpectedRow> rows;
    for (std::size_t i = 1; i <= 5; ++i) {
      if (c.level >= table.entry[i].accessLevel) {
        const std::string& d = table.entry[i].description;
        const std::string count = std::to_string(table.entry[i].messageCount);
        rows.push_back({std::to_string(i) + Blanks(10), d + Blanks(50 - static_cast<int>(d.size())),
                        count + Blanks(8 - static_cast<int>(count.size()))});
      }
    }
    const std::string totalField = c.total + Blanks(11 - static_cast<int>(c.total.size()));
    const LevelListing listing = BuildLevelListing(table, BuildListingParts(table), c.level);
    EXPECT_EQ(listing.plain, ExpectedPlainFile(rows, totalField)) << c.level;
    EXPECT_EQ(listing.colour, ExpectedColourFile(rows, totalField)) << c.level;
    EXPECT_EQ(listing.total, c.total) << c.level;
  }
}

TEST(BuildLevelListing, EmptyTableGivesTwelveLinesAndTotalZero) {
  const LevelListing listing =
      BuildLevelListing(ConferenceTable{}, BuildListingParts(ConferenceTable{}), 10);
  EXPECT_EQ(listing.plain, ExpectedPlainFile({}, "0" + Blanks(10)));
  EXPECT_EQ(listing.colour, ExpectedColourFile({}, "0" + Blanks(10)));
  EXPECT_EQ(listing.total, "0");
}

// A hundred full conferences: the largest total there can be.
TEST(BuildLevelListing, LargestTotalFitsItsField) {
  ConferenceTable table = HundredConferences();
  // 100 * 32767 = 3276700 has seven digits, which leaves four blanks in the 11-character field.
  // The search text goes on to the line end, so a total that pushed the border along would not
  // match.
  for (std::size_t i = 1; i <= 100; ++i) table.entry[i].messageCount = 32767;
  const LevelListing listing = BuildLevelListing(table, BuildListingParts(table), 32767);
  EXPECT_EQ(listing.total, "3276700");
  const std::string footer = "3276700" + Blanks(4) + "\xB3 \xCD\xCD\r\n";
  EXPECT_NE(listing.plain.find(" Total Messages : " + footer), std::string::npos);
}

// Three conferences: 5 messages at level 10, 7 at level 20, 11 at 500.
ConferenceTable SmallTable() {
  ConferenceTable table;
  table.count = 3;
  table.entry[1] = {"Ten", 10, 5};
  table.entry[2] = {"Twenty", 20, 7};
  table.entry[3] = {"Five hundred", 500, 11};
  return table;
}

const ExpectedRow kRow1{"1" + Blanks(10), "Ten" + Blanks(47), "5" + Blanks(7)};
const ExpectedRow kRow2{"2" + Blanks(10), "Twenty" + Blanks(44), "7" + Blanks(7)};
const ExpectedRow kRow3{"3" + Blanks(10), "Five hundred" + Blanks(38), "11" + Blanks(6)};

// Stores the levels in the order given, from index 1: the count is raised before it is used as the
// index, and ends as the number of levels.
RunSettings SettingsFor(const std::string& displayArea, const std::vector<std::int16_t>& levels) {
  RunSettings settings;
  settings.displayAreaPath = displayArea;
  for (const std::int16_t level : levels) {
    settings.levels.level[static_cast<std::size_t>(++settings.levels.count)] = level;
  }
  return settings;
}

// Takes the path without its extension and compares both files of the pair byte for byte.
void ExpectListing(const std::string& base, const std::vector<ExpectedRow>& rows,
                   const std::string& totalField) {
  EXPECT_EQ(ReadBytesOfFile(base + ".bbs"), ExpectedPlainFile(rows, totalField)) << base;
  EXPECT_EQ(ReadBytesOfFile(base + ".clr"), ExpectedColourFile(rows, totalField)) << base;
}

// Each level's totals start again; the same level text twice leaves the
// later level's files; the last level's total is returned.
TEST(WriteListingFiles, WritesThePairOfEveryLevelInOrder) {
  ScratchDir board;
  MakeDirectory(board / "disp");
  // The new listing has 14 lines of 80 bytes, 1120 in all, so anything left of the 5000 old bytes
  // would show behind it.
  WriteBytesToFile(board / "disp/mglst20.bbs", std::string(5000, 'x'));  // replaced whole
  WorkingDirectory here(board.path());
  TextConsole console;

  // Levels 1000 and 100 both write mglst100: the first lists all three conferences with total 23,
  // the second only two with total 12, and the later one must remain. Level -1 comes last and
  // lists nothing, hence the returned "0".
  const TotalText total = WriteListingFiles(
      console, FreshBoard(), SettingsFor("disp\\", {20, 5, 1000, 100, -1}), SmallTable());

  EXPECT_EQ(ListDirectory(board / "disp"),
            "mglst-1.bbs mglst-1.clr mglst05.bbs mglst05.clr mglst100.bbs mglst100.clr "
            "mglst20.bbs mglst20.clr");
  ExpectListing(board / "disp/mglst20", {kRow1, kRow2}, "12" + Blanks(9));
  ExpectListing(board / "disp/mglst05", {}, "0" + Blanks(10));
  ExpectListing(board / "disp/mglst100", {kRow1, kRow2}, "12" + Blanks(9));
  ExpectListing(board / "disp/mglst-1", {}, "0" + Blanks(10));
  EXPECT_EQ(total, "0");
  // The box's level field shows the last level.
  EXPECT_EQ(console.screen.at(13, 50).glyph, '-');
  EXPECT_EQ(console.screen.at(13, 51).glyph, '1');
}

// Over the files of an earlier run, a level text named twice (1000 is
// "100" too, and 20 twice) is replaced twice in turn, the later level's
// listing staying, never refused as if a second run held the files.
TEST(WriteListingFiles, ALevelTextNamedTwiceReplacesItsOldFilesInTurn) {
  ScratchDir board;
  MakeDirectory(board / "disp");
  for (const char* name : {"mglst100.bbs", "mglst100.clr", "mglst20.bbs", "mglst20.clr"}) {
    WriteBytesToFile(board / (std::string("disp/") + name), "old\r\n");
  }
  WorkingDirectory here(board.path());
  TextConsole console;

  // Level 1000 would have left a total of 23 in mglst100, so the 12 checked below proves that
  // level 100 replaced it.
  EXPECT_EQ(WriteListingFiles(console, FreshBoard(), SettingsFor("disp\\", {1000, 20, 100, 20}),
                              SmallTable()),
            "12");

  EXPECT_EQ(ListDirectory(board / "disp"), "mglst100.bbs mglst100.clr mglst20.bbs mglst20.clr");
  ExpectListing(board / "disp/mglst100", {kRow1, kRow2}, "12" + Blanks(9));
  ExpectListing(board / "disp/mglst20", {kRow1, kRow2}, "12" + Blanks(9));
}

TEST(WriteListingFiles, JoinsTheDisplayPathAsStored) {
  struct Case {
    std::string path;
    std::string base;  // the files' place under the board
  };
  // The file name is appended to the path with no separator added. "disp" thus gives dispmglst500
  // beside the directory, while a trailing slash or backslash leads into it.
  const std::vector<Case> cases = {
      {"disp\\", "disp/mglst500"},
      {"disp/", "disp/mglst500"},
      {"disp", "dispmglst500"},
      {"", "mglst500"},
  };
  for (const Case& c : cases) {
    ScratchDir board;
    MakeDirectory(board / "disp");
    WorkingDirectory here(board.path());
    TextConsole console;
    EXPECT_EQ(WriteListingFiles(console, FreshBoard(), SettingsFor(c.path, {500}), SmallTable()),
              "23");
    ExpectListing(board / c.base, {kRow1, kRow2, kRow3}, "23" + Blanks(9));
  }
}

// A level whose files cannot be replaced ends the run: the earlier levels'
// files are complete, the failing level's old files are as they were, and
// no temporary file is left behind.
TEST(WriteListingFiles, FailureLeavesFinishedLevelsAndTheOldFilesOfTheFailingOne) {
  struct Case {
    std::string what;
    Location where;
  };
  const std::vector<Case> cases = {
      {"read-only plain file", at::kListingCreatePlain},
      {"colour file that is a directory", at::kListingCreateColour},
  };
  for (const Case& c : cases) {
    ScratchDir board;
    MakeDirectory(board / "disp");
    WriteBytesToFile(board / "disp/mglst20.bbs", "old plain\r\n");
    if (c.where.offset == at::kListingCreatePlain.offset) {
      WriteBytesToFile(board / "disp/mglst20.clr", "old colour\r\n");
      // Only the file is read-only. Its directory stays writable, so a plain rename over it would
      // succeed; the refusal has to come from the file's own mode.
      chmod((board / "disp/mglst20.bbs").c_str(), 0444);
    } else {
      // Here the plain file could be replaced, yet it must keep its old bytes because its colour
      // partner fails: the two are replaced together or not at all.
      MakeDirectory(board / "disp/mglst20.clr");
    }
    WorkingDirectory here(board.path());
    TextConsole console;

    // The middle level fails, so level 10 must be complete and level 30 must not have been
    // started.
    ExpectRaised(
        [&] {
          WriteListingFiles(console, FreshBoard(), SettingsFor("disp\\", {10, 20, 30}),
                            SmallTable());
        },
        ErrorMessage::PathFileAccessError, c.where);

    EXPECT_EQ(ListDirectory(board / "disp"), "mglst10.bbs mglst10.clr mglst20.bbs mglst20.clr")
        << c.what;
    ExpectListing(board / "disp/mglst10", {kRow1}, "5" + Blanks(10));
    EXPECT_EQ(ReadBytesOfFile(board / "disp/mglst20.bbs"), "old plain\r\n") << c.what;
    // In the other case the colour name is a directory and has no bytes to compare; the directory
    // listing above already shows that it is still there.
    if (c.where.offset == at::kListingCreatePlain.offset) {
      EXPECT_EQ(ReadBytesOfFile(board / "disp/mglst20.clr"), "old colour\r\n") << c.what;
    }
  }
}

TEST(WriteListingFiles, MissingDisplayDirectoryIsPathNotFound) {
  ScratchDir board;
  WorkingDirectory here(board.path());
  TextConsole console;
  ExpectRaised(
      [&] { WriteListingFiles(console, FreshBoard(), SettingsFor("disp\\", {10}), SmallTable()); },
      ErrorMessage::PathNotFound, at::kListingCreatePlain);
  // The missing display directory is not created, and no file lands in the board's directory
  // instead.
  EXPECT_EQ(ListDirectory(board.path()), "");
}

}  // namespace
}  // namespace tally::testing
