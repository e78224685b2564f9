// The settings file on any bytes: item by item, each item read moves on; the
// whole reader gives at least one and at most the list's room of levels, or
// "Input past end of file", "Overflow" or "Out of string space"; and the
// file read from disk gives the same as its bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "../tests/support/fresh_board.h"
#include "fuzz_support.h"
#include "settings/settings_file.h"
#include "settings/settings_items.h"

using tally::testing::FreshBoard;

using tally::ErrorMessage;
using tally::ErrorReport;
using tally::RunSettings;
using tally::fuzzing::Broken;

namespace {

// Set during static initialisation, before the first input runs, because each run writes
// TALLYCNF.CFG under a relative name.
const bool kInScratch = tally::fuzzing::EnterScratchDirectory();

// Applies to the whole reader only; the item loop accepts a narrower set, without Overflow.
bool Expected(ErrorMessage message) {
  return message == ErrorMessage::InputPastEndOfFile || message == ErrorMessage::Overflow ||
         message == ErrorMessage::OutOfStringSpace;
}

bool Same(const RunSettings& a, const RunSettings& b) {
  if (a.messageAreaPath != b.messageAreaPath || a.displayAreaPath != b.displayAreaPath) {
    return false;
  }
  // Equal counts come first, so the one bound below serves both lists. Slot 0 and the slots past
  // the count are not compared.
  if (a.levels.count != b.levels.count) return false;
  for (int i = 1; i <= a.levels.count; ++i) {
    if (a.levels.level[static_cast<std::size_t>(i)] !=
        b.levels.level[static_cast<std::size_t>(i)]) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kInScratch;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  tally::SettingsInput input = tally::StartSettingsInput(bytes);
  while (!tally::AtEndOfSettings(input)) {
    const std::int64_t before = tally::SettingsPosition(input);
    try {
      (void)tally::ReadSettingsItem(input);
    } catch (const ErrorReport& report) {
      // Overflow counts as broken here, though the whole reader may raise it.
      if (report.message != ErrorMessage::InputPastEndOfFile &&
          report.message != ErrorMessage::OutOfStringSpace) {
        Broken("an item raised a message");
      }
      break;
    }
    // A position that stood still could keep this loop from ever reaching the end.
    if (tally::SettingsPosition(input) <= before) Broken("an item was read without moving on");
  }

  // After the try, exactly one of these two holds a value: the settings or the message.
  std::optional<RunSettings> fromBytes;
  std::optional<ErrorMessage> bytesError;
  tally::SettingsNotes bytesNotes;
  try {
    fromBytes = tally::ReadSettingsContents(bytes, bytesNotes);
  } catch (const ErrorReport& report) {
    if (!Expected(report.message)) Broken("the reader raised an unexpected message");
    bytesError = report.message;
  }
  if (fromBytes && (fromBytes->levels.count < 1 || fromBytes->levels.count > 100)) {
    Broken("the level count is outside 1 to 100");
  }

  tally::fuzzing::PutFile("TALLYCNF.CFG", bytes);
  std::optional<RunSettings> fromFile;
  std::optional<ErrorMessage> fileError;
  tally::SettingsNotes fileNotes;
  try {
    fromFile = tally::ReadSettingsFile(FreshBoard(), fileNotes);
  } catch (const ErrorReport& report) {
    // Needs no Expected check of its own, since the message must equal bytesError, which had one.
    fileError = report.message;
  }
  // Two empty optionals compare equal, so this passes when both readings succeed or both fail with
  // the same message. The last comparison relies on it: fromFile holding a value then means
  // fromBytes does too.
  if (fileError != bytesError) Broken("the file and its bytes end differently");
  // Compared after failures as well, since the notes are filled through a parameter and outlive a
  // throw.
  if (fileNotes.loneLineFeedLine != bytesNotes.loneLineFeedLine ||
      fileNotes.nulByteLine != bytesNotes.nulByteLine) {
    Broken("the file and its bytes note different lines");
  }
  if (fromFile && !Same(*fromFile, *fromBytes)) Broken("the file and its bytes read differently");
  return 0;
}
