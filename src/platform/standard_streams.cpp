/*
 * Sends text unbuffered to the two standard descriptors through one write loop, and words errno
 * values.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tally {
namespace {

int WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part: after 4 of 10 bytes, the next turn sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

int WriteStandardOutput(std::string_view bytes) {
  return WriteAllTo(STDOUT_FILENO, bytes);
}

void WriteStandardError(std::string_view bytes) {
  (void)WriteAllTo(STDERR_FILENO, bytes);
}

std::string SystemReason(int err) {
  return std::strerror(err);
}

}  // namespace tally
