#include "platform/temporary_files.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/temporary_registry.h"

namespace tally {
namespace {

// At most two files are written at a time; the table leaves room to spare.
constexpr int kSlots = 8;

struct Slot {
  char path[PATH_MAX];
  volatile std::sig_atomic_t inUse;
};

// The one table of the process: a signal handler can reach nothing else.
Slot slots[kSlots];

}  // namespace

namespace platform {

bool RegisterTemporaryFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  for (Slot& slot : slots) {
    if (slot.inUse) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    // The path is complete before a handler can see the slot as in use.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.inUse = 1;
    return true;
  }
  return false;
}

void UnregisterTemporaryFile(const std::string& path) {
  for (Slot& slot : slots) {
    if (slot.inUse && path == slot.path) {
      slot.inUse = 0;
      return;
    }
  }
}

}  // namespace platform

void RemovePendingTemporaryFiles() {
  // Only unlink(), which is async-signal-safe; a failure leaves nothing to do.
  for (Slot& slot : slots) {
    if (slot.inUse) {
      unlink(slot.path);
      slot.inUse = 0;
    }
  }
}

}  // namespace tally
