// The event that the control handler sets when Ctrl-C or Ctrl-Break comes
// while a line is read, so that a wait for a key ends at once. Set once per
// break (it resets when a wait sees it). Used only inside
// src/platform/windows.
#pragma once

#include "platform/windows/windows_system.h"

namespace tally::platform {

// Null until the control handler is installed.
HANDLE BreakEvent();

}  // namespace tally::platform
