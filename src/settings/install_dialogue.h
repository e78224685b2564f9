#pragma once

#include "console/text_console.h"
#include "platform/board.h"

namespace tally {

// Trimmed, with a backslash behind unless it already ends in one.
Text NormaliseAreaPath(const Text& typed);

// Asks for the paths and levels, reviews them and saves on y or Y.
void RunInstallDialogue(TextConsole& console, Board& board);

}  // namespace tally
