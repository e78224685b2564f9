// The signal settings that a shell gives a program it starts in the
// foreground, for the programs the tests start. Whoever started the test
// may have left signals ignored (nohup leaves SIGHUP ignored, a shell's
// background job SIGINT and SIGQUIT), and the program keeps ignoring what
// it was given ignored: a test that sends it one would wait in vain.
#pragma once

namespace tally::testing {

// In a forked child before it starts the program: every signal at its
// default action, none blocked. Async-signal-safe.
void UseDefaultSignals();

}  // namespace tally::testing
