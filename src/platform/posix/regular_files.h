// Opening a name that a look showed to be a regular file, so that nothing
// else is ever opened: no FIFO waited on, no device woken. Used only inside
// src/platform/posix.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/owned_descriptor.h"

namespace tally::platform {

struct OpenedRegular {
  OwnedDescriptor fd;
  struct stat info {};
  int err = 0;  // the errno value of a failed open
  // Why the name was refused without an error: it is no regular file.
  std::optional<std::string_view> refusal;
};

// Opens the name in the directory for flags: first only a look at what the
// name is, without following a link (O_PATH); then, if that is a regular
// file, that same file, reopened through the look's descriptor where /proc
// offers it (else by name, without following, and checked to be the same
// file). A link at the name, found by the look, is refused as special.
OpenedRegular OpenRegularFile(int dirFd, const std::string& name, int flags);

}  // namespace tally::platform
