// Where a name that the system found lies, as each system keeps it: the
// directory held open and the last component on one system, the full name
// on another. The shared file code carries it without looking inside.
// Used only inside src/platform.
#pragma once

#include <memory>

namespace tally::platform {

// Defined by each system, beside its primitives.
struct FilePlace;
struct FilePlaceDeleter {
  void operator()(FilePlace* place) const;
};
using HeldPlace = std::unique_ptr<FilePlace, FilePlaceDeleter>;

}  // namespace tally::platform
