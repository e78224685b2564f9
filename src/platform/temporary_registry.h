// The table of temporary files not yet renamed into place, which
// RemovePendingTemporaryFiles empties from a signal handler. Used only
// inside src/platform.
#pragma once

#include <string>

namespace tally::platform {

// Records the path; false when the table is full or the path too long.
bool RegisterTemporaryFile(const std::string& path);
// Forgets the path (after it was renamed or removed).
void UnregisterTemporaryFile(const std::string& path);

}  // namespace tally::platform
