// Code page 437, the PC's character set, and the Unicode characters that
// show its glyphs on a terminal of today.
#pragma once

#include <cstdint>
#include <string>

namespace tally {

// The Unicode character that shows the byte's glyph. Bytes 1 to 31 and 127
// give the PC's pictures (smileys, card suits, arrows, the house); byte 0
// shows as a blank, as on the PC.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte whose glyph the Unicode character is, or -1 when code page 437
// has none. A blank gives 32, never 0.
int UnicodeToCp437(char32_t character);

// Appends the UTF-8 encoding of the character.
void AppendUtf8(std::string& out, char32_t character);

}  // namespace tally
