// Windows has no account that every file yields to and that a board's own
// account could lead astray: a run is the user who started it, with that
// user's rights, and names are looked up by the system itself. Opening the
// board holds nothing.
#include "platform/name_table.h"

namespace tally {

NameTable OpenBoard(Location) {
  return NameTable{};
}

}  // namespace tally
