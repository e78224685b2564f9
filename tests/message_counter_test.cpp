#include "scan/message_counter.h"

#include <gtest/gtest.h>

namespace tally::testing {
namespace {

TEST(ConferenceNumberText, HasAtLeastTwoDigits) {
  const std::vector<std::pair<std::int16_t, std::string>> cases = {
      {1, "01"}, {7, "07"}, {9, "09"}, {10, "10"}, {42, "42"}, {99, "99"}, {100, "100"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(ConferenceNumberText(number), text);
}

}  // namespace
}  // namespace tally::testing
