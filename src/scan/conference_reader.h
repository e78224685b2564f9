#pragma once

#include "platform/name_table.h"
#include "scan/conference_table.h"

namespace tally {

// Reads sfmconf.dat from the current directory (at most 100 records).
ConferenceTable ReadConferenceFile(NameTable& names);

}  // namespace tally
