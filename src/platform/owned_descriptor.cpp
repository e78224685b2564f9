#include "platform/owned_descriptor.h"

#include "platform/file_errors.h"

namespace tally::platform {

int OwnedDescriptor::Close() {
  if (fd_ < 0) return 0;
  return CloseDescriptor(std::exchange(fd_, -1));
}

void OwnedDescriptor::CloseQuietly() {
  if (fd_ >= 0) CloseDescriptor(std::exchange(fd_, -1));
}

}  // namespace tally::platform
