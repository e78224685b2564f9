/*
 * Checks how the bytes of sfmconf.dat become a conference table. Decoding one 128-byte record and
 * counting records from a file length are tested on plain values. The reading tests write a file
 * into a scratch directory and make that the working directory first, because ReadConferenceFile
 * is given no path. Table entries count from 1.
 */
#include "scan/conference_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "failure/error_locations.h"
#include "scan/conference_record.h"
#include "support/board_builder.h"
#include "support/fresh_board.h"
#include "support/raised_error.h"
#include "support/scratch_dir.h"

using tally::testing::FreshBoard;

namespace tally::testing {
namespace {

TEST(DecodeConferenceRecord, TakesTheSignedLevelAndTheDescriptionByItsLength) {
  struct Case {
    RecordFields fields;
    std::int16_t accessLevel;
    std::string description;
  };
  // Forty characters is the limit of a description: length bytes 41 and 255 below still yield just
  // these forty. Within the limit the length byte is obeyed even past the text, so 10 on General
  // takes in three fill blanks.
  const std::string forty = "0123456789012345678901234567890123456789";
  const std::vector<Case> cases = {
      {{.accessLevel = 10, .description = "General"}, 10, "General"},
      {{.accessLevel = -1, .description = ""}, -1, ""},
      {{.accessLevel = -32768, .description = forty}, -32768, forty},
      {{.accessLevel = 32767, .description = forty, .lengthByte = 41}, 32767, forty},
      {{.description = forty, .lengthByte = 255}, 0, forty},
      {{.description = "General", .lengthByte = 10}, 0, "General   "},
      {{.description = "General", .lengthByte = 0}, 0, ""},
      // NUL and other bytes within the length stay in the description.
      {{.description = std::string("a\0b\xFF", 4), .lengthByte = 6, .fieldFill = '\0'},
       0,
       std::string("a\0b\xFF\0\0", 6)},
      // The bytes the program does not read change nothing.
      {{.accessLevel = 5, .description = "x", .unusedFill = '\xFF'}, 5, "x"},
  };
  for (const Case& c : cases) {
    const ConferenceEntry entry = DecodeConferenceRecord(ConferenceRecord(c.fields));
    EXPECT_EQ(entry.accessLevel, c.accessLevel);
    EXPECT_EQ(entry.description, c.description);
    // Stays zero even when the bytes the decoder skips are filled with 0xFF.
    EXPECT_EQ(entry.messageCount, 0);
  }
}

// 64 bytes are 0.5 records and give 0, 192 are 1.5 and give 2, 320 are 2.5 and give 2. From 12800
// bytes on the count stays 100. That cap has to come before narrowing to 16 bits: 1LL << 40 bytes
// are 2^33 records, which would narrow to 0.
TEST(ConferenceRecordCount, RoundsLengthOverRecordSizeTiesToEven) {
  const std::vector<std::pair<std::int64_t, std::int16_t>> cases = {
      {0, 0},       {63, 0},      {64, 0},      {65, 1},          {100, 1}, {128, 1},
      {191, 1},     {192, 2},     {200, 2},     {320, 2},         {448, 4}, {12800, 100},
      {12864, 100}, {12865, 100}, {12928, 100}, {1LL << 40, 100},
  };
  for (const auto& [length, count] : cases) {
    EXPECT_EQ(ConferenceRecordCount(length), count) << length;
  }
}

TEST(ReadConferenceFile, FillsTheTableFromTheRecordsInOrder) {
  ScratchDir board;
  // A short last part of 64 bytes counts after an odd number of records and
  // holds the fields the program reads; the rest of it reads as zeros.
  const std::string last = ConferenceRecord({.accessLevel = -1, .description = "Last"});
  // Three full records and 64 bytes make 3.5 records, which round to 4. After two full records the
  // same tail would make 2.5 and be dropped.
  WriteConferenceFile(board.path(), {ConferenceRecord({.accessLevel = 10, .description = "One"}),
                                     ConferenceRecord({.accessLevel = 0, .description = ""}),
                                     ConferenceRecord({.accessLevel = 30, .description = "Three"}),
                                     last.substr(0, 64)});
  chmod((board / "sfmconf.dat").c_str(), 0444);  // reading needs no write access
  WorkingDirectory here(board.path());

  const ConferenceTable table = ReadConferenceFile(FreshBoard());

  ASSERT_EQ(table.count, 4);
  const std::vector<std::pair<std::int16_t, std::string>> expected = {
      {10, "One"}, {0, ""}, {30, "Three"}, {-1, "Last"}};
  for (std::size_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(table.entry[k].accessLevel, expected[k - 1].first) << k;
    EXPECT_EQ(table.entry[k].description, expected[k - 1].second) << k;
    EXPECT_EQ(table.entry[k].messageCount, 0) << k;
  }
  // The short last record is filled up in memory only; the file keeps its 448 bytes.
  EXPECT_EQ(ReadBytesOfFile(board / "sfmconf.dat").size(), 3u * 128 + 64);
}

// A file of zero bytes is valid and raises nothing, unlike a missing one.
TEST(ReadConferenceFile, EmptyFileGivesEmptyTable) {
  ScratchDir board;
  WriteConferenceFile(board.path(), {});
  WorkingDirectory here(board.path());
  EXPECT_EQ(ReadConferenceFile(FreshBoard()).count, 0);
}

TEST(ReadConferenceFile, UsesTheFirstHundredRecords) {
  ScratchDir board;
  std::vector<std::string> records;
  for (int k = 1; k <= 103; ++k) {
    // The level equals the record's number, so a table shifted by one record would show at entry
    // 100.
    records.push_back(ConferenceRecord({.accessLevel = static_cast<std::int16_t>(k),
                                        .description = "Conference " + std::to_string(k)}));
  }
  WriteConferenceFile(board.path(), records);
  WorkingDirectory here(board.path());

  const ConferenceTable table = ReadConferenceFile(FreshBoard());

  ASSERT_EQ(table.count, 100);
  EXPECT_EQ(table.entry[100].accessLevel, 100);
  EXPECT_EQ(table.entry[100].description, "Conference 100");
}

// The board's file is never created: a missing one ends the run.
TEST(ReadConferenceFile, MissingFileIsFileNotFoundAndIsNotCreated) {
  ScratchDir board;
  WorkingDirectory here(board.path());
  ExpectRaised([] { ReadConferenceFile(FreshBoard()); }, ErrorMessage::FileNotFound,
               at::kConferenceOpen);
  // An empty listing shows that the failed open left no file behind.
  EXPECT_EQ(ListDirectory(board.path()), "");
}

}  // namespace
}  // namespace tally::testing
