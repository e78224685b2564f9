// The holes of a sparse file. Windows keeps sparse files only where a
// program asks for one, which the board's does not: every byte is read.
#include "platform/file_primitives.h"

namespace tally::platform {

SystemError NextDataAt(SystemHandle, std::int64_t offset, std::int64_t& next) {
  next = offset;
  return 0;
}

}  // namespace tally::platform
