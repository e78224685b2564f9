/*
 * Backs CriticalStep and HoldTerminationForGood with one critical section shared by the whole
 * process: a step leaves it on destruction, while HoldTerminationForGood has no matching leave.
 */
#include "platform/windows/termination_hold.h"

#include "platform/critical_step.h"
#include "platform/windows/windows_system.h"

namespace tally::platform {
namespace {

// A critical section, which its holder may enter again.
CRITICAL_SECTION& TerminationLock() {
  // The initialiser of a function's static runs once, even when two threads arrive here together.
  static CRITICAL_SECTION* lock = [] {
    static CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    return &section;
  }();
  return *lock;
}

}  // namespace

CriticalStep::CriticalStep() {
  EnterCriticalSection(&TerminationLock());
}

CriticalStep::~CriticalStep() {
  LeaveCriticalSection(&TerminationLock());
}

void HoldTerminationForGood() {
  EnterCriticalSection(&TerminationLock());
}

}  // namespace tally::platform
