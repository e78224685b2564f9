// The one lock between the program's thread and the thread on which the
// console's control handler runs (Ctrl-C, Ctrl-Break, the window closed):
// a critical step (platform/critical_step.h) holds it for its length, and
// the handler takes it and never gives it back before the process ends, so
// a step taken under the hold (a temporary unmarked for deletion and
// renamed into place, a log line written and the file cut behind it) is
// either whole or not begun when the process ends. The lock may be taken
// again by the thread that holds it. Used only inside src/platform/windows.
#pragma once

namespace tally::platform {

// For the control handler: takes the lock for good.
void HoldTerminationForGood();

}  // namespace tally::platform
