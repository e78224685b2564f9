// The settings file TALLYCNF.CFG: the reader of the listing run and the
// writer of the install run.
#pragma once

#include <span>

#include "platform/board.h"
#include "settings/run_settings.h"

namespace tally {

// Reads TALLYCNF.CFG (under any case of its name) from the current
// directory, and the drive mappings of its paths from the environment.
// Temporaries that killed runs left in the directory are removed first.
// What the reading meets that the notes keep is noted as it goes, also
// when the reading then fails.
RunSettings ReadSettingsFile(Board& board, SettingsNotes& notes);

// Writes each line followed by CR LF to "TALLYCNF.CFG", replacing the old
// file only once the new one is complete.
void WriteSettingsFile(Board& board, std::span<const Text> lines);

}  // namespace tally
