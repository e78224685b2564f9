// The holes of a sparse file: ranges that hold no data and read as zeros,
// which a reader that drops zeros can pass over without reading them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_primitives.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/offsets.h"

namespace tally::platform {

SystemError NextDataAt(SystemHandle file, std::int64_t offset, std::int64_t& next) {
  const off_t data = lseek(Fd(file), SystemOffset(offset), SEEK_DATA);
  if (data >= 0) {
    next = std::max(ProgramOffset(data), offset);
    return 0;
  }
  const int err = errno;
  // Nothing but a hole from here to the end, or the end itself.
  if (err == ENXIO) {
    std::int64_t length = 0;
    if (const SystemError sizeErr = SizeOf(file, length); sizeErr != 0) return sizeErr;
    next = std::max(length, offset);
    return 0;
  }
  // A system that cannot look for data: the bytes are read as they are.
  if (err == EINVAL) {
    next = offset;
    return 0;
  }
  return err;
}

}  // namespace tally::platform
