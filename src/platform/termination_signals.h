// Holding back the terminating signals (whose handler removes temporary
// files and ends the process) over a few steps that must not be parted: a
// file created and recorded for removal, a log line written and the file
// cut behind it. A signal that comes meanwhile arrives when the hold ends.
// Used only inside src/platform.
#pragma once

#include <signal.h>

namespace tally::platform {

class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&held, s);
    (void)sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationSignalsHeld() { (void)sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace tally::platform
