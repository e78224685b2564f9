#include "platform/replacement_policy.h"

namespace tally::platform {

void RaiseReplacementFailure(ErrorMessage message, Location where, const std::string& shownTarget,
                             SystemError err) {
  RaiseSystemError(message, where, shownTarget, err);
}

}  // namespace tally::platform
