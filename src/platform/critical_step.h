// Holds back the end of the process for a few steps that must not be
// parted (a file created and recorded for removal, a log line written and
// the file cut behind it, a temporary put in place): an ending that comes
// meanwhile (a terminating signal, the console's control handler) takes
// effect once the step is whole. Holds nest. Used only inside src/platform.
#pragma once

#include <cstdint>

namespace tally::platform {

class CriticalStep {
 public:
  CriticalStep();
  ~CriticalStep();
  CriticalStep(const CriticalStep&) = delete;
  CriticalStep& operator=(const CriticalStep&) = delete;

 private:
  // Which of the held-back endings were held already before this step,
  // one bit each, where the system keeps such a state per thread.
  std::uint64_t heldBefore_ = 0;
};

}  // namespace tally::platform
