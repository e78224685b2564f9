// Windows has no account that every file yields to and that a board's own
// account could lead astray: a run is the user who started it, with that
// user's rights, and names are looked up by the system itself. Opening the
// board holds nothing.
#include "platform/name_primitives.h"
#include "platform/windows/board_state.h"

namespace tally {

Board::Board() : state_(std::make_unique<platform::BoardState>()) {}
Board::Board(Board&&) noexcept = default;
Board& Board::operator=(Board&&) noexcept = default;
Board::~Board() = default;

platform::BoardState& platform::StateOf(Board& board) {
  return *board.state_;
}

}  // namespace tally

namespace tally::platform {

NamedFailure HoldBoard(Board&) {
  return {};
}

}  // namespace tally::platform
