#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

// Feeds the bytes; a '|' in them stands for a pause in the typing (the
// short wait found nothing more). Returns the keys as short names.
std::string Decode(const std::string& bytes, bool cp437Input = false) {
  KeyDecoder decoder;
  decoder.cp437Input = cp437Input;
  std::string keys;
  auto take = [&] {
    Key key;
    while (TakeKey(decoder, key)) {
      if (!keys.empty()) keys += ' ';
      switch (key.kind) {
        case KeyKind::Character:
          keys += "'" + std::string(1, static_cast<char>(key.character)) + "'";
          break;
        case KeyKind::Enter: keys += "Enter"; break;
        case KeyKind::Backspace: keys += "Backspace"; break;
        case KeyKind::Escape: keys += "Esc"; break;
        case KeyKind::Interrupt: keys += "Interrupt"; break;
        case KeyKind::Left: keys += "Left"; break;
        case KeyKind::Right: keys += "Right"; break;
        case KeyKind::Home: keys += "Home"; break;
        case KeyKind::End: keys += "End"; break;
        case KeyKind::Delete: keys += "Delete"; break;
        case KeyKind::Refused: keys += "Refused"; break;
      }
    }
  };
  for (const char byte : bytes) {
    if (byte == '|') {
      FeedPause(decoder);
    } else {
      FeedKeyByte(decoder, static_cast<std::uint8_t>(byte));
    }
    take();
  }
  FeedPause(decoder);
  take();
  return keys;
}

TEST(KeyDecoder, DecodesTheKeysOfALine) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"ab\r", "'a' 'b' Enter"},
      {"a\r\nb\n", "'a' Enter Enter 'b' Enter"},
      {"\n\n", "Enter Enter"},
      {"x\x7F\x08", "'x' Backspace Backspace"},
      {"\x03", "Interrupt"},
      {"\x1b|", "Esc"},  // Esc alone, then a pause
      {"\x1b[D\x1b[C\x1bOD\x1bOC", "Left Right Left Right"},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF",
       "Home End Home End Home End Home End"},
      {"\x1b[3~\x1b[1;5D", "Delete Left"},  // a modifier is ignored
      {"\x1b[A\x1b[B\x1b[15~z", "'z'"},     // keys a line does not use
      {"\x1b"
       "a",
       "Esc 'a'"},  // Esc then a key at once
      {"\x1b\x1b[D", "Esc Left"},
      {"\x1b[|x", "'x'"},                      // a sequence cut off
      {"\t\x01q", "'q'"},                      // other control keys do nothing
      {"\x1b[27u\x1b[27;1ua", "Esc Esc 'a'"},  // Esc by its key code: no wait needed
      {"\x1b[97u\x1b[13u", ""},                // other keys by code are not line keys
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << c.bytes;
}

TEST(KeyDecoder, TakesUtf8AsCodePage437AndRefusesWhatItCannotShow) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"\xC3\xA9", "'\x82'"},                         // e acute
      {"\xE2\x96\x88\xE2\x94\x80", "'\xDB' '\xC4'"},  // full block, box line
      {"\xE2\x82\xAC", "Refused"},                    // euro sign: not in code page 437
      {"\xF0\x9F\x98\x80x", "Refused 'x'"},           // an emoji
      {"\xE2\x98\xBA", "Refused"},                    // a smiley is a control byte's glyph
      {"\xC3|", "Refused"},                           // cut off
      {"\xC3z", "Refused 'z'"},                       // broken
      {"\x80", "Refused"},                            // a stray continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << c.bytes;
  // A terminal in code page 437 sends the bytes themselves.
  EXPECT_EQ(Decode("\x82\xDB", true), "'\x82' '\xDB'");
}

}  // namespace
}  // namespace tally
