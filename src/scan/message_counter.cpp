#include "scan/message_counter.h"

#include "console/console_session.h"
#include "console/progress_box.h"
#include "failure/error_locations.h"
#include "platform/input_file.h"

namespace tally {
namespace {

constexpr double kIndexEntrySize = 16.0;

}  // namespace

Text ConferenceNumberText(std::int16_t number) {
  const Text digits = TrimmedNumber(number);
  return digits.size() < 2 ? "0" + digits : digits;
}

void CountMessages(TextConsole& console, Board& board, const RunSettings& settings,
                   ConferenceTable& table) {
  for (std::int16_t i = 1; i <= table.count; ++i) {
    DrawProgressBox(console);
    // The path is joined as stored: the install dialogue ends it in a
    // backslash, and an empty path names the current directory.
    const Text name = settings.messageAreaPath + "sfmsg" + ConferenceNumberText(i) + ".idx";
    InputFile index = OpenForReading(board, name, at::kIndexOpen);
    ShowConferenceNumber(console, i);
    // Only the length counts, 16 bytes a message; 524,280 bytes and more
    // round past 32767 and overflow.
    const double entries = static_cast<double>(FileLength(index)) / kIndexEntrySize;
    const std::int16_t count = RoundToInteger(entries, at::kIndexLength);
    table.entry[static_cast<std::size_t>(i)].messageCount = count;
    ShowMessageCount(console, count);
    CloseFile(index, at::kIndexClose);
    RefreshScreen(console);
  }
}

}  // namespace tally
