// The holes of a sparse file: ranges that hold no data and read as zeros,
// which a reader that drops zeros can pass over without reading them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/offsets.h"

namespace tally {

std::int64_t NextDataOffset(const InputFile& file, std::int64_t offset, Location where) {
  const off_t data = lseek(platform::Fd(file.fd_.get()), platform::SystemOffset(offset), SEEK_DATA);
  if (data >= 0) return std::max(platform::ProgramOffset(data), offset);
  const int err = errno;
  // Nothing but a hole from here to the end, or the end itself.
  if (err == ENXIO) {
    struct stat info {};
    if (fstat(platform::Fd(file.fd_.get()), &info) != 0)
      platform::RaiseReadFailure(errno, where, file.hostPath_);
    return std::max(platform::LengthOf(info), offset);
  }
  // A system that cannot look for data: the bytes are read as they are.
  if (err == EINVAL) return offset;
  platform::RaiseReadFailure(err, where, file.hostPath_);
}

}  // namespace tally
