// Opening the board, the same on every system: the system takes hold of
// it (board_state.h beside the system's files), and a failure to do so
// ends the run before any file is opened.
#include "platform/board.h"
#include "platform/file_failures.h"
#include "platform/name_primitives.h"

namespace tally {

Board OpenBoard(Location where) {
  Board board;
  if (const platform::NamedFailure failed = platform::HoldBoard(board); failed.Failed()) {
    platform::RaiseNamedFailure(failed, platform::FilePurpose::Reading, where);
  }
  return board;
}

}  // namespace tally
