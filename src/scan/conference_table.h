// The conferences of sfmconf.dat, numbered by record from 1.
#pragma once

#include <array>
#include <cstdint>

#include "text/conversions.h"

namespace tally {

inline constexpr int kMaxConferences = 100;

struct ConferenceEntry {
  Text description;  // 0 to 40 bytes, as stored
  std::int16_t accessLevel = 0;
  std::int16_t messageCount = 0;
};

struct ConferenceTable {
  std::int16_t count = 0;
  // Entries 1 to count are used; entry 0 is not.
  std::array<ConferenceEntry, kMaxConferences + 1> entry{};
};

}  // namespace tally
