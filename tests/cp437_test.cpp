/*
 * Checks the table between code page 437 bytes and Unicode in both directions, first against known
 * glyphs and then by a round trip over the bytes.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tally {
namespace {

std::string Utf8Of(std::uint8_t byte) {
  std::string out;
  AppendUtf8(out, Cp437ToUnicode(byte));
  return out;
}

// The glyphs the program's screens and display files are drawn with.
TEST(Cp437, ShowsTheBoxAndBlockGlyphsOfTheScreens) {
  // Byte 0x00 shows as a blank, just like 0x20.
  struct Case {
    std::uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0xC4, "─"}, {0xFE, "■"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"},      {0xDB, "█"},
      {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"}, {0xB3, "│"},      {0xCD, "═"},
      {0x41, "A"}, {0x20, " "}, {0x82, "é"}, {0xE1, "ß"}, {0xFF, "\u00A0"}, {0x01, "☺"},
      {0x02, "☻"}, {0x03, "♥"}, {0x1F, "▼"}, {0x7F, "⌂"}, {0x00, " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Of(c.byte), c.utf8) << "byte " << int{c.byte};
  }
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shares the blank with 0x20, so it could not lead back to itself.
  // The counter is an int, since an 8-bit one would wrap before reaching 256.
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t character = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(character).second) << "byte " << byte << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(character), byte);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta typed for sharp s
  // A character without a byte gives -1, which lies outside the range 0 to 255 and so cannot be
  // mistaken for one.
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\u4E00'), -1);
}

}  // namespace
}  // namespace tally
