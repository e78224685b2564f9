// A board for one call of a file operation or a
// stage, made anew for each call: every call looks at the directories as a
// run of its own would, whatever the test made there before it.
#pragma once

#include <list>

#include "platform/board.h"

namespace tally::testing {

// A file being written holds the directory it lies in through its board,
// so the board must outlive the file: these boards last until the keeper
// goes, at the end of the test.
class FreshBoards {
 public:
  Board& Fresh() { return boards_.emplace_back(); }

 private:
  std::list<Board> boards_;
};

struct FreshBoard {
  Board board;
  operator Board&() { return board; }  // lives to the end of the call's full expression
};

}  // namespace tally::testing
