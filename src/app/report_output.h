#pragma once

#include "console/text_console.h"
#include "failure/error_report.h"

namespace tally {

// Prints the standard error report (or "*Break*") at the screen cursor when
// the console shows the screen on standard output, else as bytes on standard
// output; then, when standard input and output are both terminals, the key
// prompt and its wait.
void PrintErrorReport(TextConsole& console, const ErrorReport& report);

}  // namespace tally
