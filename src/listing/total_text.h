// A level's total of listed messages as text, e.g. "1520": shown in the
// footer of the level's files, and the last level's in the run log.
#pragma once

#include "text/conversions.h"

namespace tally {

using TotalText = Text;

}  // namespace tally
