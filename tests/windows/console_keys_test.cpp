// The Windows console's key events reach the line editor as the same keys
// as a terminal's bytes do.
#include "platform/windows/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace tally {
namespace {

KEY_EVENT_RECORD KeyDown(WORD virtualKey, wchar_t character = 0, WORD repeat = 1) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = TRUE;
  key.wRepeatCount = repeat;
  key.wVirtualKeyCode = virtualKey;
  key.uChar.UnicodeChar = character;
  return key;
}

KEY_EVENT_RECORD KeyUp(WORD virtualKey, wchar_t character = 0) {
  KEY_EVENT_RECORD key = KeyDown(virtualKey, character);
  key.bKeyDown = FALSE;
  return key;
}

std::string Name(const Key& key) {
  switch (key.kind) {
    case KeyKind::Character: return "'" + std::string(1, static_cast<char>(key.character)) + "'";
    case KeyKind::Enter: return "Enter";
    case KeyKind::Backspace: return "Backspace";
    case KeyKind::Escape: return "Esc";
    case KeyKind::Interrupt: return "Interrupt";
    case KeyKind::Left: return "Left";
    case KeyKind::Right: return "Right";
    case KeyKind::Home: return "Home";
    case KeyKind::End: return "End";
    case KeyKind::Delete: return "Delete";
    case KeyKind::Refused: return "Refused";
  }
  return "?";
}

// The keys the decoder makes of the bytes, as short names; no pause
// between the bytes.
std::string Decoded(const std::string& bytes) {
  KeyDecoder decoder;
  std::string keys;
  Key key;
  for (const char byte : bytes) {
    FeedKeyByte(decoder, static_cast<std::uint8_t>(byte));
    while (TakeKey(decoder, key)) keys += (keys.empty() ? "" : " ") + Name(key);
  }
  return keys;
}

struct Case {
  std::vector<KEY_EVENT_RECORD> events;
  std::string keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {{KeyDown(VK_LEFT), KeyDown(VK_RIGHT), KeyDown(VK_HOME), KeyDown(VK_END), KeyDown(VK_DELETE)},
       "Left Right Home End Delete"},
      // Esc comes with the key's own character 27, and needs no pause.
      {{KeyDown(VK_ESCAPE, 27), KeyDown('A', L'a')}, "Esc 'a'"},
      {{KeyDown(VK_RETURN, L'\r'), KeyDown(VK_BACK, 8)}, "Enter Backspace"},
      {{KeyDown('C', 3)}, "Interrupt"},  // Ctrl-C with processed input off
      {{KeyDown('E', L'\u00E9'), KeyDown(0, L'\u2588')}, "'\x82' '\xDB'"},
      {{KeyDown(0, L'\u20AC')}, "Refused"},                   // the euro sign: not in code page 437
      {{KeyDown(0, 0xD83D), KeyDown(0, 0xDE00)}, "Refused"},  // an emoji, in two halves
      {{KeyDown('X', L'x', 3)}, "'x' 'x' 'x'"},               // a key held down
      // Keys let go, a shift key, a function key: nothing.
      {{KeyUp('A', L'a'), KeyDown(VK_SHIFT), KeyDown(VK_F1), KeyDown(VK_UP)}, ""},
      // Alt and 219 on the keypad: the block arrives as Alt is let go.
      {{KeyDown(VK_MENU), KeyDown(VK_NUMPAD2), KeyDown(VK_NUMPAD1), KeyDown(VK_NUMPAD9),
        KeyUp(VK_MENU, L'\u2588')},
       "'\xDB'"},
  };
  return cases;
}

TEST(ConsoleKeys, KeyEventsBecomeTheKeysOfALine) {
  for (const Case& c : Cases()) {
    std::string bytes;
    wchar_t highSurrogate = 0;
    for (const KEY_EVENT_RECORD& event : c.events) {
      bytes += platform::KeyEventBytes(event, highSurrogate);
    }
    EXPECT_EQ(Decoded(bytes), c.keys) << "keys: " << c.keys;
  }
}

}  // namespace
}  // namespace tally
