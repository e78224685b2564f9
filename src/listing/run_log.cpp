#include "listing/run_log.h"
namespace tally {
Text RunLogLine(const ClockReading&, const TotalText& total) { return total; }
void AppendRunLog(const TotalText&) {}
}  // namespace tally
