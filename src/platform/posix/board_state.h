// What a board holds on this system: the run's table of names, with the
// directories it holds open and whom it trusts, and where the drive
// letters lie.
#pragma once

#include "platform/board.h"
#include "platform/drive_map.h"
#include "platform/posix/name_table.h"

namespace tally::platform {

struct BoardState {
  NameTable names;
  DriveMap drives;
};

BoardState& StateOf(Board& board);

}  // namespace tally::platform
