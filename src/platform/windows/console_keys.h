// The console's key events as the bytes a terminal sends for the same keys,
// which the console's key decoder reads on every system alike: characters
// in UTF-8, Esc, the arrows, Home, End and Delete by their virtual-key codes
// as escape sequences (Esc as ESC [ 2 7 u, so that no pause is needed to
// tell it from the start of another key). Used only inside
// src/platform/windows.
#pragma once

#include <string>

#include "platform/windows/windows_system.h"

namespace tally::platform {

// The bytes of one key event (its repeat count included); a key let go
// gives none, but for a character typed as Alt and its number on the
// keypad, which arrives as Alt is let go. highSurrogate carries the first
// half of a character beyond U+FFFF from one event to the next.
std::string KeyEventBytes(const KEY_EVENT_RECORD& key, wchar_t& highSurrogate);

}  // namespace tally::platform
