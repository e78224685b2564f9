#pragma once

#include "text/conversions.h"

namespace tally {

// The arguments joined with single blanks, as a DOS command tail, then
// leading blanks removed and cut at the first CR or NUL: the tail as typed.
Text TypedCommandTail(int argc, const char* const* argv);
// The typed tail with a-z upper-cased: the tail that chooses the run.
Text CommandTail(int argc, const char* const* argv);

enum class RunChoice { Listing, Install };

RunChoice ChooseRun(const Text& tail);  // "INSTALL" exactly
bool LogSwitchOn(const Text& tail);     // "-D" exactly

enum class InformationAsked { None, Usage, Version };

// "--help" or "--version", exactly as typed. No board passes them, so they
// can print text and end; every other tail (--HELP, -h, /? and the rest)
// keeps choosing a run.
InformationAsked AskedForInformation(const Text& typedTail);

}  // namespace tally
