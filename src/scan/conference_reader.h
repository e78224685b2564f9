#pragma once

#include "platform/board.h"
#include "scan/conference_table.h"

namespace tally {

// Reads sfmconf.dat from the current directory (at most 100 records).
ConferenceTable ReadConferenceFile(Board& board);

}  // namespace tally
