// The event that the control handler sets when Ctrl-C or Ctrl-Break comes
// while a line is read, so that a wait for a key ends at once. Set once per
// break (it resets when a wait sees it). Used only inside
// src/platform/windows.
#pragma once

#include "platform/windows/windows_system.h"

namespace tally::platform {

// Made once, auto-reset (one wait sees each break once), as the control
// handler is installed; a failure leaves none, and a wait for a key then
// ends only with the key.
void MakeBreakEvent();
// Null until it is made.
HANDLE BreakEvent();

}  // namespace tally::platform
