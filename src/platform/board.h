// The run's hold on the board. A run opens the board (the current
// directory) first and asks it for every file it reads, replaces or
// appends to (input_file.h, replacement_file.h, replacement_batch.h,
// append_file.h); what the board holds behind that (the directories
// found so far, the names read in them, where the drive letters lie, whom
// the run trusts) is each system's own and shows nothing of itself here.
// The run owns its board and passes it to every file operation; nothing of
// it outlives the run.
#pragma once

#include <memory>

#include "failure/error_report.h"

namespace tally {
class Board;
}  // namespace tally

namespace tally::platform {
// What a system keeps behind a board, defined by each system.
struct BoardState;
BoardState& StateOf(Board& board);
}  // namespace tally::platform

namespace tally {

class Board {
 public:
  // A board that holds nothing yet: its directories are found as they are
  // first needed, with whatever rights the process has.
  Board();
  Board(Board&&) noexcept;
  Board& operator=(Board&&) noexcept;
  ~Board();

 private:
  friend platform::BoardState& platform::StateOf(Board& board);
  std::unique_ptr<platform::BoardState> state_;
};

// Opens the board for a run, before any of its files. Started by root in a
// board that belongs to another account, the run takes that account's
// identity for good (user, group and supplementary groups), so that it can
// do nothing the account could not; in a board of root's own it stays root
// and trusts only root. A failure to take the identity, or a board that
// lies below a directory another account can change, ends the run with
// "Path/File access error" before any file is opened. Where drive letters
// of stored names lie is read here too.
Board OpenBoard(Location where);

}  // namespace tally
