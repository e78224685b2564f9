#include "scan/message_counter.h"
namespace tally {
Text ConferenceNumberText(std::int16_t number) { return TrimmedNumber(number); }
void CountMessages(TextConsole&, const RunSettings&, ConferenceTable&) {}
void ShowWritingLevel(TextConsole&, std::int16_t) {}
}  // namespace tally
