/*
 * Creates each board's state on the heap and lends it out by reference.
 */
#include "platform/posix/board_state.h"

namespace tally {

Board::Board() : state_(std::make_unique<platform::BoardState>()) {}
Board::Board(Board&&) noexcept = default;
Board& Board::operator=(Board&&) noexcept = default;
Board::~Board() = default;

platform::BoardState& platform::StateOf(Board& board) {
  // A moved-from board holds no state and must not be passed here.
  return *board.state_;
}

}  // namespace tally
