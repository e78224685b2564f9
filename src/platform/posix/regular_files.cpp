/*
 * Opens a name, then judges the opened descriptor rather than the name, and returns either an open
 * regular file or a closed descriptor with err, refusal or both set.
 */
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
  opened.fd = OwnedDescriptor(OpenAtRetrying(dirFd, name, flags | O_NOFOLLOW | O_NONBLOCK));
  if (!opened.fd.IsOpen()) {
    opened.err = errno;
    // The name became a link since the look.
    if (opened.err == ELOOP) opened.refusal = kNotRegularFile;
    return opened;
  }
  if (fstat(opened.fd.get(), &opened.info) != 0) {
    // Saved before the descriptor is closed, since a close can overwrite errno.
    opened.err = errno;
    opened.fd = OwnedDescriptor();
    return opened;
  }
  if (!S_ISREG(opened.info.st_mode)) {
    // Here err stays 0, so only refusal tells the caller why.
    opened.fd = OwnedDescriptor();
    opened.refusal = S_ISDIR(opened.info.st_mode) ? kIsDirectory : kNotRegularFile;
  }
  return opened;
}

}  // namespace tally::platform
