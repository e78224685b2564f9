// Descriptors here are handle values (see windows_system.h).
#include "platform/owned_descriptor.h"

#include "platform/windows/windows_system.h"

namespace tally::platform {

int OwnedDescriptor::Close() {
  if (fd_ < 0) return 0;
  return CloseHandle(HandleOf(std::exchange(fd_, -1))) ? 0 : static_cast<int>(GetLastError());
}

void OwnedDescriptor::CloseQuietly() {
  if (fd_ >= 0) CloseHandle(HandleOf(std::exchange(fd_, -1)));
}

}  // namespace tally::platform
