#include "settings/settings_file.h"
#include "app/error_locations.h"
namespace tally {
RunSettings ReadSettingsFile() { RaiseError(ErrorMessage::FileNotFound, at::kSettingsOpen); }
void WriteSettingsFile(std::span<const Text>) {}
}  // namespace tally
