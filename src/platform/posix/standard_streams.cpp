#include "platform/standard_streams.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tally {
namespace {

// Writes all bytes, going on after interruptions; 0 or the errno value of
// the write that failed. A pipe whose reader has gone answers EPIPE here
// rather than raising SIGPIPE, which would end the process before it could
// say anything more: the SIGPIPE such a write raises is held and taken back.
// One that was already waiting (sent by another process while the
// terminating signals were held) is left to arrive.
int WriteAllTo(int fd, std::string_view bytes) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t before;
  (void)sigprocmask(SIG_BLOCK, &pipeOnly, &before);
  sigset_t waiting;
  const bool waitingBefore = sigpending(&waiting) == 0 && sigismember(&waiting, SIGPIPE) == 1;
  int err = 0;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor left non-blocking by whoever started us: wait until
      // it takes bytes again.
      if (errno == EAGAIN) {
        pollfd writable{fd, POLLOUT, 0};
        if (poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
      }
      err = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (err == EPIPE && !waitingBefore) {
    const timespec noWait{};
    while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  (void)sigprocmask(SIG_SETMASK, &before, nullptr);
  return err;
}

}  // namespace

int WriteStandardOutput(std::string_view bytes) {
  return WriteAllTo(STDOUT_FILENO, bytes);
}

void WriteStandardError(std::string_view bytes) {
  (void)WriteAllTo(STDERR_FILENO, bytes);
}

}  // namespace tally
