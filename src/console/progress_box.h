// The progress box of the listing run: drawn for every conference the scan
// reads, with the conference number, its message count and the security
// level whose files are being written.
#pragma once

#include <cstdint>

#include "console/text_console.h"

namespace tally {

// Draws the box afresh, which also blanks its value fields; the colours are
// left bright white on blue.
void DrawProgressBox(TextConsole& console);
// The number of the conference being read, in bright white on blue.
void ShowConferenceNumber(TextConsole& console, std::int16_t number);
// Its message count, in the colours set.
void ShowMessageCount(TextConsole& console, std::int16_t count);
// The security level whose display files are written next, in red on blue,
// and the screen brought up to date.
void ShowWritingLevel(TextConsole& console, std::int16_t level);

}  // namespace tally
