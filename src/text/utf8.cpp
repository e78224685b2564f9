/*
 * Decodes one multi-byte UTF-8 sequence: the lead byte fixes the length, each continuation byte
 * adds six bits, and the finished number is range-checked.
 */
#include "text/utf8.h"

#include <cstdint>

namespace tally {

std::optional<DecodedCharacter> DecodeUtf8At(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  std::size_t length = 0;
  char32_t character = 0;
  char32_t smallest = 0;  // below it the form is overlong
  // C0 and C1 could only start overlong forms of ASCII, so they end in nullopt along with stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(bytes[at + i]);
    if ((next & 0xC0u) != 0x80u) return std::nullopt;
    character = (character << 6) | (next & 0x3Fu);
  }
  // E0 80 AF, for example, decodes to 0x2F, below 0x800, and is refused.
  if (character < smallest || character > 0x10FFFF) return std::nullopt;
  if (character >= 0xD800 && character <= 0xDFFF) return std::nullopt;
  return DecodedCharacter{character, length};
}

}  // namespace tally
