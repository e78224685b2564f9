// The console's connection to the terminal that shows the screen and
// gives the keys.
#pragma once

#include <string>

namespace tally {

struct TerminalLink {
  int outputFd = -1;            // the terminal the screen is shown on, or -1
  int inputFd = -1;             // where keys or lines come from, or -1
  bool keyboard = false;        // inputFd is a terminal in raw mode
  std::string scriptedInput;    // lines for a console without input fd
};

}  // namespace tally
