#pragma once

#include "text/conversions.h"

namespace tally {

// What `tallycnf --help` prints: how to start the two runs, the files they
// read and write, and where the manual is.
Text UsageText();

// What `tallycnf --version` prints: the program's name and version.
Text VersionText();

}  // namespace tally
