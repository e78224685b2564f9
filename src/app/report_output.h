#pragma once

#include <string>

#include "console/text_console.h"
#include "failure/error_report.h"

namespace tally {

// "<message> in module TALLYCNF at address SSSS:OOOO", without line ends.
std::string ReportLine(const ErrorReport& report);

// The line for standard error that names the file a failure concerns:
// "tallycnf: MSGS/sfmsg07.idx: No such file or directory" and a line feed.
// The name and the reason may come from outside (the settings file, the
// environment): their control bytes are written as \x1b and the like, and
// one longer than 1 KiB is shortened in its middle to "...".
std::string FailedFileLine(const FailedFile& file);

// Prints the standard error report (or "*Break*") at the screen cursor when
// the console shows the screen on standard output, else as bytes on standard
// output; then, when standard input and output are both terminals, the key
// prompt and its wait.
void PrintErrorReport(TextConsole& console, const ErrorReport& report);

}  // namespace tally
