// POSIX terminals take the screen as bytes: there is no cell screen here.
#include "platform/cell_screen.h"

namespace tally {

bool TakeCellScreen(int, CellScreen&) {
  return false;
}

bool WriteScreenCells(const CellScreen&, int, int, const ScreenCell*, int) {
  return false;
}

bool PlaceScreenCursor(const CellScreen&, int, int) {
  return false;
}

}  // namespace tally
