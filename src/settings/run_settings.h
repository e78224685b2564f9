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

// What the reader met in the settings file that a DOS editor does not put
// there, for the operator to be told once the run is over, whether it
// completed or not: the line of the first LF that no CR precedes (such a
// LF ends no item, so lines ended by LF alone run together) and the line
// of the first NUL byte (dropped). Lines are counted as an editor on Linux
// counts them: from 1, one more behind every LF. 0 where the reader met
// none; bytes the reading never reached are not looked at.
struct SettingsNotes {
  std::int64_t loneLineFeedLine = 0;
  std::int64_t nulByteLine = 0;
};

}  // namespace tally
