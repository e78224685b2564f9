// The temporary files of replacements under way, kept under the
// termination hold so that the control handler's thread sees each one
// either recorded or already renamed into place.
#include "platform/temporary_files.h"

#include <array>
#include <string>

#include "platform/temporary_registry.h"
#include "platform/windows/termination_hold.h"
#include "platform/windows/windows_system.h"

namespace tally {
namespace {

// At most two files are written at a time; the table leaves room to spare.
constexpr std::size_t kSlots = 8;

// The lock of the hold: a critical section, which its holder may enter
// again.
CRITICAL_SECTION& TerminationLock() {
  static CRITICAL_SECTION* lock = [] {
    static CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    return &section;
  }();
  return *lock;
}

// The temporaries' names (UTF-8, as the file types hold them); empty slots
// are free. Reached only under the hold.
std::array<std::string, kSlots>& Slots() {
  static std::array<std::string, kSlots> slots;
  return slots;
}

}  // namespace

namespace platform {

TerminationHold::TerminationHold() {
  EnterCriticalSection(&TerminationLock());
}

TerminationHold::~TerminationHold() {
  LeaveCriticalSection(&TerminationLock());
}

void HoldTerminationForGood() {
  EnterCriticalSection(&TerminationLock());
}

bool RegisterTemporaryFile(const std::string& path) {
  const TerminationHold held;
  for (std::string& slot : Slots()) {
    if (!slot.empty()) continue;
    slot = path;
    return true;
  }
  return false;
}

void UnregisterTemporaryFile(const std::string& path) {
  const TerminationHold held;
  for (std::string& slot : Slots()) {
    if (slot == path) {
      slot.clear();
      return;
    }
  }
}

}  // namespace platform

void RemovePendingTemporaryFiles() {
  const platform::TerminationHold held;
  for (std::string& slot : Slots()) {
    if (slot.empty()) continue;
    // A temporary still open is already marked for deletion when its
    // handle closes; one that was closed for its rename goes now.
    DeleteFileW(platform::WideFromUtf8(slot).c_str());
    slot.clear();
  }
}

}  // namespace tally
