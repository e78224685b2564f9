/*
 * Turns one key event into bytes: editing keys are matched by virtual-key code, while other keys
 * pass their UTF-16 unit to AppendUnit, which joins surrogate halves and appends UTF-8. The caller
 * keeps highSurrogate between events; zero means that no first half is pending.
 */
#include "platform/windows/console_keys.h"

#include <string_view>

#include "text/cp437.h"

namespace tally::platform {
namespace {

constexpr std::string_view kEscapeKey = "\x1b[27u";

void AppendUnit(std::string& out, wchar_t unit, wchar_t& highSurrogate) {
  if (unit >= 0xD800 && unit < 0xDC00) {
    highSurrogate = unit;
    return;
  }
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (highSurrogate == 0) return;  // half a character: nothing
    // The halves D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t c = 0x10000 + ((static_cast<char32_t>(highSurrogate) - 0xD800) << 10) +
                       (static_cast<char32_t>(unit) - 0xDC00);
    highSurrogate = 0;
    AppendUtf8(out, c);
    return;
  }
  // An ordinary unit drops a pending first half, so that a later second half cannot pair with it.
  highSurrogate = 0;
  AppendUtf8(out, unit);
}

}  // namespace

std::string KeyEventBytes(const KEY_EVENT_RECORD& key, wchar_t& highSurrogate) {
  std::string bytes;
  const wchar_t unit = key.uChar.UnicodeChar;
  if (!key.bKeyDown) {
    if (key.wVirtualKeyCode == VK_MENU && unit != 0) AppendUnit(bytes, unit, highSurrogate);
    return bytes;
  }
  for (WORD repeat = 0; repeat < key.wRepeatCount; ++repeat) {
    switch (key.wVirtualKeyCode) {
      case VK_LEFT: bytes += "\x1b[D"; break;
      case VK_RIGHT: bytes += "\x1b[C"; break;
      case VK_HOME: bytes += "\x1b[H"; break;
      case VK_END: bytes += "\x1b[F"; break;
      case VK_DELETE: bytes += "\x1b[3~"; break;
      case VK_ESCAPE: bytes += kEscapeKey; break;
      case VK_RETURN: bytes += '\r'; break;
      case VK_BACK: bytes += '\x7f'; break;
      // A key without a character, such as Shift alone, has unit 0 and adds nothing.
      default:
        // Ctrl-C is the character 3 here, as the console's processed input
        // is off while keys are read.
        if (unit != 0) AppendUnit(bytes, unit, highSurrogate);
        break;
    }
  }
  return bytes;
}

}  // namespace tally::platform
