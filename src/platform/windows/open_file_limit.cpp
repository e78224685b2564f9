// Windows sets no limit on open handles that a batch could reach (a
// process may hold millions).
#include "platform/open_file_limit.h"

#include <limits>

namespace tally::platform {

std::size_t OpenFilesAllowed() {
  return std::numeric_limits<std::size_t>::max();
}

}  // namespace tally::platform
