// A file descriptor that the program opened and has to close: move-only,
// closed by its destructor while still open. Every file kind holds its
// descriptors in one of these.
#pragma once

#include <utility>

namespace tally::platform {

class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) {
      CloseQuietly();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  ~OwnedDescriptor() { CloseQuietly(); }

  int get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the descriptor now; 0 or the errno value of the close. The
  // descriptor is gone either way.
  int Close();

 private:
  // For the ways out where the caller already reports another failure, or
  // where nothing can be lost (a file only read).
  void CloseQuietly();

  int fd_ = -1;
};

}  // namespace tally::platform
