// The temporary files of replacements under way, so that a terminating
// signal can remove them before the process dies.
#pragma once

namespace tally {

// Removes every temporary file not yet renamed into place. Safe to call
// from a signal handler.
void RemovePendingTemporaryFiles();

}  // namespace tally
