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

// Opens the name in the directory for flags, once the lookup's look at it
// (without following) showed a regular file: never following a link,
// without blocking and without taking a terminal, and then checked to be a
// regular file still. A link put at the name meanwhile is refused by the
// open; no other account can put anything else there (a device node needs
// root, and a directory that someone else could change is either refused
// to a run that trusts only root or reached with that account's rights
// alone), so the open never reaches anything but the file looked at.
OpenedRegular OpenRegularFile(int dirFd, const std::string& name, int flags);

}  // namespace tally::platform
