#pragma once

namespace tally {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;

// Runs the program for its command line; returns the exit status.
int RunProgram(int argc, const char* const* argv);

}  // namespace tally
