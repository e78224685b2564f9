// A file the program opened and has to close, by its system handle (see
// system_handle.h): move-only, closed by its destructor while still open.
// Every file kind holds its open files in one of these.
#pragma once

#include <utility>

#include "platform/system_handle.h"

namespace tally::platform {

class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(SystemHandle handle) : handle_(handle) {}
  OwnedDescriptor(OwnedDescriptor&& other) noexcept
      : handle_(std::exchange(other.handle_, kNoHandle)) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) {
      CloseQuietly();
      handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  ~OwnedDescriptor() { CloseQuietly(); }

  SystemHandle get() const { return handle_; }
  bool IsOpen() const { return handle_ != kNoHandle; }
  // Closes the file now; 0 or the system's error value of the close. The
  // handle is gone either way.
  int Close();

 private:
  // For the ways out where the caller already reports another failure, or
  // where nothing can be lost (a file only read).
  void CloseQuietly();

  SystemHandle handle_ = kNoHandle;
};

}  // namespace tally::platform
