// The file layer's side of the signal handling in signals.cpp: the record
// of the temporary files that the handler removes. (The hold over a step
// that must not be parted is critical_step.h, which signals.cpp defines
// here.) Used only inside src/platform.
#pragma once

#include <string>

namespace tally::platform {

// Records a temporary file not yet renamed into place, by its name in the
// directory that directoryFd holds (which stays open until the record is
// forgotten); false when the record is full or the name too long. Called
// with the signals held.
bool RegisterTemporaryFile(int directoryFd, const std::string& leaf);
// Forgets the name (after it was renamed or removed).
void UnregisterTemporaryFile(int directoryFd, const std::string& leaf);

}  // namespace tally::platform
