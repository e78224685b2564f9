// Why a system call failed, in the system's own words.
#include "platform/system_reason.h"

#include <cstring>

namespace tally {

std::string SystemReason(int err) {
  return std::strerror(err);
}

}  // namespace tally
