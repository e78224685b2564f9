// What a board holds on this system: nothing. The system looks names up
// itself and drive letters are the machine's own drives.
#pragma once

#include "platform/board.h"

namespace tally::platform {

struct BoardState {};

BoardState& StateOf(Board& board);

}  // namespace tally::platform
