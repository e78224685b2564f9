#include "settings/settings_file.h"

#include <string>

#include "failure/error_locations.h"
#include "platform/files.h"
#include "settings/settings_items.h"

namespace tally {

RunSettings ReadSettingsFile() {
  InputFile file = OpenForReading("tallycnf.cfg", at::kSettingsOpen);
  const std::string contents = ReadAll(file, at::kSettingsRead);
  CloseFile(file, at::kSettingsClose);
  return ReadSettingsContents(contents);
}

// Each line exactly as given, then CR LF; no quotes, no end-of-file byte.
// The old file is replaced only once the new one is complete.
void WriteSettingsFile(std::span<const Text> lines) {
  ReplacementFile file = BeginReplacement("TALLYCNF.CFG", at::kSettingsCreate);
  for (const Text& line : lines) {
    WriteBytes(file, line, at::kSettingsWrite);
    WriteBytes(file, "\r\n", at::kSettingsWrite);
  }
  CommitReplacement(file, at::kSettingsCommit);
}

}  // namespace tally
