// The file layer's side of the signal handling in signals.cpp: holding the
// terminating signals back over a few steps that must not be parted (a file
// created and recorded for removal, a log line written and the file cut
// behind it; a signal that comes meanwhile arrives when the hold ends), and
// the record of the temporary files that the handler removes. Used only
// inside src/platform.
#pragma once

#include <signal.h>

#include <string>

namespace tally::platform {

// Blocks the signals that the termination handler catches, for as long as
// it lives. The one list of those signals is in signals.cpp.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Records a temporary file not yet renamed into place, by its name in the
// directory that directoryFd holds (which stays open until the record is
// forgotten); false when the record is full or the name too long. Called
// with the signals held.
bool RegisterTemporaryFile(int directoryFd, const std::string& leaf);
// Forgets the name (after it was renamed or removed).
void UnregisterTemporaryFile(int directoryFd, const std::string& leaf);

}  // namespace tally::platform
