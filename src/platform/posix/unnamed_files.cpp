/*
 * Tells when unnamed files cannot be had, and names a finished one with linkat.
 */
#include "platform/posix/unnamed_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tally::platform {

bool MeansNoUnnamedFiles(int err) {
  return err == EOPNOTSUPP || err == EINVAL || err == EISDIR;
}

int LinkUnnamedFile(int fd, int directoryFd, const std::string& leaf) {
  if (linkat(fd, "", directoryFd, leaf.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // Only ENOENT leads on to the /proc entry; a leaf already taken returns EEXIST at once.
  if (errno != ENOENT) return errno;
  const std::string entry = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, entry.c_str(), directoryFd, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

}  // namespace tally::platform
