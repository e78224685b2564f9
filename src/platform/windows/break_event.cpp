/*
 * Holds one unnamed auto-reset event for the process, initially unsignalled; after a failed
 * creation, another call tries again.
 */
#include "platform/windows/break_event.h"

namespace tally::platform {
namespace {

HANDLE breakEvent = nullptr;

}  // namespace

void MakeBreakEvent() {
  if (breakEvent == nullptr) breakEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

HANDLE BreakEvent() {
  return breakEvent;
}

}  // namespace tally::platform
