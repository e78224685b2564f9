// The temporaries that killed runs left behind, removed before a run
// replaces files beside them.
#pragma once

#include <string>

#include "failure/error_report.h"
#include "platform/board.h"

namespace tally {

// Removes from the directory that names joined to dosPrefix lie in (see
// DosDirectoryPart) the temporary files that runs of this program left when
// they were killed: a file whose name has the shape of this program's
// temporaries, whose maker no longer runs and which no one holds locked.
// Nothing else is touched, and a temporary of a run still going stays. A
// missing directory is left to the replacement that follows to report.
void RemoveLeftoverTemporaries(Board& board, const std::string& dosPrefix, Location where);

}  // namespace tally
