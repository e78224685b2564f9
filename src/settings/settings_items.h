// Reading the settings file item by item. Items are separated by commas and
// line ends; an item may be quoted. The reader works on the file's bytes in
// memory, so the file is opened, read whole and closed around it.
#pragma once

#include <cstddef>
#include <string_view>

#include "settings/run_settings.h"
#include "text/conversions.h"

namespace tally {

struct SettingsInput {
  std::string_view bytes;  // the file up to its first Ctrl-Z; nothing behind it is read
  std::size_t next = 0;    // where the next item starts
};

// The input over a file's contents; a Ctrl-Z ends the file.
SettingsInput StartSettingsInput(std::string_view contents);

// True when the next byte would be the end of the file. Skips nothing.
bool AtEndOfSettings(const SettingsInput& input);

// Reads the next item; "Input past end of file" when only blanks, or
// nothing, are left.
Text ReadSettingsItem(SettingsInput& input);

// The settings a file's contents hold: the message-area path, the
// display-area path, then levels until the end of the file (at least one;
// at most the list's room, further items are not read).
RunSettings ReadSettingsContents(std::string_view contents);

}  // namespace tally
