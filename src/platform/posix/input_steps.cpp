// Opening a file for reading on this system: the name the lookup found
// opened only once it is known to be a regular file. What is read from it
// is the shared code's (input_file.cpp).
#include <fcntl.h>

#include "platform/name_primitives.h"
#include "platform/posix/file_place.h"
#include "platform/posix/offsets.h"
#include "platform/posix/regular_files.h"

namespace tally::platform {

StepFailure OpenToRead(const FoundFile& found, OwnedDescriptor& file, std::int64_t& length) {
  OpenedRegular opened = OpenRegularFile(found.place->directory.fd, found.place->leaf, O_RDONLY);
  if (opened.refusal) return StepFailure{FileStep::Open, 0, *opened.refusal};
  if (!opened.fd.IsOpen()) return StepFailure{FileStep::Open, opened.err, {}};
  file = std::move(opened.fd);
  length = LengthOf(opened.info);
  return {};
}

}  // namespace tally::platform
