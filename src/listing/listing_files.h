// The pair of display files of every security level.
#pragma once

#include "console/text_console.h"
#include "listing/total_text.h"
#include "platform/board.h"
#include "scan/conference_table.h"
#include "settings/run_settings.h"

namespace tally {

// "00".."09", "10".."999", "-1".."-99", longer texts cut to three.
Text LevelText(std::int16_t level);

// Writes mglstNNN.bbs and mglstNNN.clr of every level; returns the last
// level's total text.
TotalText WriteListingFiles(TextConsole& console, Board& board, const RunSettings& settings,
                            const ConferenceTable& table);

}  // namespace tally
