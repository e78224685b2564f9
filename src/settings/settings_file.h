// The settings file TALLYCNF.CFG: the reader of the listing run and the
// writer of the install run.
#pragma once

#include <span>

#include "settings/run_settings.h"

namespace tally {

// Reads "tallycnf.cfg" from the current directory, and the drive mappings
// of its paths from the environment.
RunSettings ReadSettingsFile();

// Writes each line followed by CR LF to "TALLYCNF.CFG", replacing the old
// file only once the new one is complete.
void WriteSettingsFile(std::span<const Text> lines);

}  // namespace tally
