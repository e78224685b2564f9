// Where a name found on this system lies: the directory the run holds
// open, with its details, held by the run's table of names or by the
// place itself; the last component there; whose files the directory's
// names may be, as the lookup judged it; and the directory as reports
// name it, formed once with the place.
// Used only inside src/platform/posix.
#pragma once

#include <string>

#include "platform/file_place.h"
#include "platform/owned_descriptor.h"
#include "platform/posix/directory_names.h"

namespace tally::platform {

struct FilePlace {
  HeldDirectory directory;
  OwnedDescriptor kept;
  std::string leaf;
};

}  // namespace tally::platform
