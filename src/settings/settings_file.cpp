#include "settings/settings_file.h"

#include "failure/error_locations.h"
#include "platform/input_file.h"
#include "platform/leftover_sweep.h"
#include "platform/replacement_file.h"
#include "settings/settings_items.h"

namespace tally {
namespace {

// The reader and the writer look the file up by one name, so that they
// always reach the same file: its exact name when that exists, else the
// first name that matches regardless of case. With both TALLYCNF.CFG and
// tallycnf.cfg in the directory, TALLYCNF.CFG is the settings file.
constexpr const char* kSettingsName = "TALLYCNF.CFG";

}  // namespace

// The file is read as it is parsed, up to where the parse stops. First the
// temporaries that installs killed at their commit left beside it go, as
// they go before every save.
RunSettings ReadSettingsFile(Board& board, SettingsNotes& notes) {
  RemoveLeftoverTemporaries(board, "", at::kSettingsLeftovers);
  InputFile file = OpenForReading(board, kSettingsName, at::kSettingsOpen);
  SettingsInput input = StartSettingsInput(file, notes);
  RunSettings settings = ReadSettings(input);
  CloseFile(file, at::kSettingsClose);
  return settings;
}

// Each line exactly as given, then CR LF; no quotes, no end-of-file byte:
// paths with a drive letter are saved as typed, whatever the drive maps to.
// The old file is replaced only once the new one is complete.
void WriteSettingsFile(Board& board, std::span<const Text> lines) {
  RemoveLeftoverTemporaries(board, "", at::kSettingsLeftovers);
  ReplacementFile file =
      BeginReplacement(board, kSettingsName, at::kSettingsCreate, Durability::Synced);
  for (const Text& line : lines) {
    WriteBytes(file, line, at::kSettingsWrite);
    WriteBytes(file, "\r\n", at::kSettingsWrite);
  }
  CommitReplacement(file, at::kSettingsCommit);
}

}  // namespace tally
