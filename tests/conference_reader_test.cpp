#include "scan/conference_reader.h"

#include <gtest/gtest.h>

#include "scan/conference_record.h"
#include "support/board_builder.h"

namespace tally::testing {
namespace {

TEST(DecodeConferenceRecord, TakesTheSignedLevelAndTheDescriptionByItsLength) {
  struct Case {
    RecordSpec spec;
    std::int16_t accessLevel;
    std::string description;
  };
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
    const ConferenceEntry entry = DecodeConferenceRecord(ConferenceRecord(c.spec));
    EXPECT_EQ(entry.accessLevel, c.accessLevel);
    EXPECT_EQ(entry.description, c.description);
    EXPECT_EQ(entry.messageCount, 0);
  }
}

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

}  // namespace
}  // namespace tally::testing
