#include "support/child_signals.h"

#include <signal.h>

namespace tally::testing {

void UseDefaultSignals() {
  // The classic signals, 1 to 31; SIGKILL and SIGSTOP cannot be changed.
  for (int s = 1; s < 32; ++s) {
    if (s != SIGKILL && s != SIGSTOP) (void)signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  (void)sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace tally::testing
