#pragma once

#include <string>

#include "console/text_console.h"
#include "failure/error_report.h"
#include "settings/run_settings.h"

namespace tally {

// "<message> in module TALLYCNF at address SSSS:OOOO", without line ends.
std::string ReportLine(const ErrorReport& report);

// The line for standard error that names the file a failure concerns:
// "tallycnf: MSGS/sfmsg07.idx: No such file or directory" and a line feed.
// The name and the reason may come from outside (the settings file, the
// environment): their control bytes are written as \x1b and the like, and
// one longer than 1 KiB is shortened in its middle to "...".
std::string FailedFileLine(const FailedFile& file);

// The lines for standard error that tell what the settings file held that
// a DOS editor does not write, one line for each kind noted, each naming
// the line it was first met on and ended by a line feed; empty when
// nothing was noted.
std::string SettingsNoteLines(const SettingsNotes& notes);

// Prints the standard error report (or "*Break*") at the screen cursor when
// the console shows the screen on standard output, else as bytes on standard
// output; then, when standard input and output are both terminals, the key
// prompt and its wait.
void PrintErrorReport(TextConsole& console, const ErrorReport& report);

}  // namespace tally
