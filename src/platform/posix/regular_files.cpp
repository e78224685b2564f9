#include "platform/posix/regular_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_refusals.h"
#include "platform/posix/file_errors.h"

namespace tally::platform {

OpenedRegular OpenRegularFile(int dirFd, const std::string& name, int flags) {
  OpenedRegular opened;
  // O_PATH ignores O_NONBLOCK; it is passed on only to show what the look
  // is for.
  OwnedDescriptor look(OpenAtRetrying(dirFd, name, O_PATH | O_NOFOLLOW | (flags & O_NONBLOCK)));
  if (!look.IsOpen()) {
    opened.err = errno;
    return opened;
  }
  if (fstat(look.get(), &opened.info) != 0) {
    opened.err = errno;
    return opened;
  }
  if (!S_ISREG(opened.info.st_mode)) {
    opened.refusal = S_ISDIR(opened.info.st_mode) ? kIsDirectory : kNotRegularFile;
    return opened;
  }
  const std::string reopen = "/proc/self/fd/" + std::to_string(look.get());
  // The entry in /proc is a link to the file itself, which must be followed.
  opened.fd = OwnedDescriptor(OpenRetrying(reopen, flags & ~O_NOFOLLOW));
  if (opened.fd.IsOpen()) return opened;
  if (errno != ENOENT) {
    opened.err = errno;
    return opened;
  }
  // No /proc here: the name once more, and the file it gives must be the
  // one looked at.
  opened.fd = OwnedDescriptor(OpenAtRetrying(dirFd, name, flags | O_NOFOLLOW | O_NONBLOCK));
  if (!opened.fd.IsOpen()) {
    opened.err = errno;
    return opened;
  }
  struct stat now {};
  if (fstat(opened.fd.get(), &now) != 0) {
    opened.err = errno;
    opened.fd = OwnedDescriptor();
    return opened;
  }
  if (now.st_dev != opened.info.st_dev || now.st_ino != opened.info.st_ino) {
    opened.fd = OwnedDescriptor();
    opened.refusal = kNotRegularFile;
  }
  return opened;
}

}  // namespace tally::platform
