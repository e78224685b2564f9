// The message count of every conference, from the length of its index
// file, shown in the progress box as the scan goes.
#pragma once

#include "console/text_console.h"
#include "platform/board.h"
#include "scan/conference_table.h"
#include "settings/run_settings.h"

namespace tally {

// "01".."09", "10".."99", "100".
Text ConferenceNumberText(std::int16_t number);

void CountMessages(TextConsole& console, Board& board, const RunSettings& settings,
                   ConferenceTable& table);

}  // namespace tally
