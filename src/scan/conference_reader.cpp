#include "scan/conference_reader.h"
namespace tally {
ConferenceTable ReadConferenceFile() { return ConferenceTable{}; }
}  // namespace tally
