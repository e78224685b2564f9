// What the listing run reads from the settings file, filled once.
#pragma once

#include <array>
#include <cstdint>

#include "text/conversions.h"

namespace tally {

inline constexpr int kMaxSecurityLevels = 100;

struct SecurityLevelList {
  std::int16_t count = 0;
  // Positions 1 to count are used; position 0 is not.
  std::array<std::int16_t, kMaxSecurityLevels + 1> level{};
};

struct RunSettings {
  Text messageAreaPath;
  Text displayAreaPath;
  SecurityLevelList levels;
};

}  // namespace tally
