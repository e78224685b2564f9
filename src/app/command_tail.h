#pragma once

#include "text/conversions.h"

namespace tally {

// The arguments joined with single blanks, as a DOS command tail, then
// leading blanks removed, cut at the first CR or NUL, a-z upper-cased.
Text CommandTail(int argc, const char* const* argv);

enum class RunChoice { Listing, Install };

RunChoice ChooseRun(const Text& tail);  // "INSTALL" exactly
bool LogSwitchOn(const Text& tail);     // "-D" exactly

}  // namespace tally
