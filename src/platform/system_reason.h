// Why a system call failed, as standard error gives it: the system's own
// text for an error value (errno, or Windows' last error). Defined per
// system.
#pragma once

#include <string>

namespace tally {

// "No space left on device" for ENOSPC, and the like.
std::string SystemReason(int err);

}  // namespace tally
