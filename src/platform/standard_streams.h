// Plain text on the standard output and the standard error, for what is
// printed outside the screen.
#pragma once

#include <string_view>

namespace tally {

// Writes all bytes to standard output, going on after interruptions.
// Returns 0, or the errno value of the write that failed. A pipe that no
// one reads any more is such a failure (EPIPE), not the end of the process:
// only a SIGPIPE sent by another process ends the run.
int WriteStandardOutput(std::string_view bytes);

// Writes all bytes to standard error, a closed pipe there ending the
// process no more than on standard output; a standard error that refuses
// them leaves nowhere to say so.
void WriteStandardError(std::string_view bytes);

}  // namespace tally
