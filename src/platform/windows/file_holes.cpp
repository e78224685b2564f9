// The holes of a sparse file. Windows keeps sparse files only where a
// program asks for one, which the board's does not: every byte is read.
#include "platform/files.h"

namespace tally {

std::int64_t NextDataOffset(const InputFile&, std::int64_t offset, Location) {
  return offset;
}

}  // namespace tally
