// The soft limit on open descriptors (ulimit -n), which a service manager
// or a container may set far below the usual 1024.
#include "platform/open_file_limit.h"

#include <sys/resource.h>

#include <limits>

namespace tally::platform {

std::size_t OpenFilesAllowed() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= std::numeric_limits<std::size_t>::max()) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace tally::platform
