// The run log TALLYCNF.LOG, one line per listing run started with -D.
#pragma once

#include "listing/total_text.h"
#include "platform/board.h"
#include "platform/clock.h"

namespace tally {

// " TALLYCONF Ran on :MM-DD-YYYY at HH:MM:SS Found : <total>" CR LF.
Text RunLogLine(const ClockReading& clock, const TotalText& total);

void AppendRunLog(Board& board, const TotalText& total);

}  // namespace tally
