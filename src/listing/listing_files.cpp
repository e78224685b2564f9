#include "listing/listing_files.h"
namespace tally {
Text LevelText(std::int16_t level) { return TrimmedNumber(level); }
TotalText WriteListingFiles(TextConsole&, const RunSettings&, const ConferenceTable&) { return "0"; }
}  // namespace tally
