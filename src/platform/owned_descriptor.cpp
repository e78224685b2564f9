/*
 * Gives up the handle before the system call closes it, so no handle is closed twice here.
 */
#include "platform/owned_descriptor.h"

namespace tally::platform {

int OwnedDescriptor::Close() {
  if (handle_ == kNoHandle) return 0;
  return CloseSystemHandle(std::exchange(handle_, kNoHandle));
}

void OwnedDescriptor::CloseQuietly() {
  if (handle_ != kNoHandle) CloseSystemHandle(std::exchange(handle_, kNoHandle));
}

}  // namespace tally::platform
