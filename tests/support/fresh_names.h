// A table of names for one lookup, made anew for each call: every call
// looks at the directories as a run of its own would, whatever the test
// made there before it.
#pragma once

#include "platform/posix/name_table.h"

namespace tally::testing {

struct FreshNames {
  platform::NameTable table;
  operator platform::NameTable&() {
    return table;
  }  // lives to the end of the call's full expression
};

}  // namespace tally::testing
