#include "text/utf8_line.h"

#include <cstdint>
#include <optional>

#include "text/cp437.h"

namespace tally {
namespace {

// The character whose UTF-8 encoding starts at bytes[at], and its length;
// nothing when the bytes there are not a well-formed encoding (a stray
// continuation byte, a cut-off sequence, an overlong form, a surrogate or a
// number past U+10FFFF).
struct Decoded {
  char32_t character;
  std::size_t length;
};

std::optional<Decoded> DecodeAt(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  std::size_t length = 0;
  char32_t character = 0;
  char32_t smallest = 0;  // below it the form is overlong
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
  if (character < smallest || character > 0x10FFFF) return std::nullopt;
  if (character >= 0xD800 && character <= 0xDFFF) return std::nullopt;
  return Decoded{character, length};
}

}  // namespace

Cp437Line Cp437LineFromUtf8(std::string_view bytes) {
  Cp437Line line;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte < 0x80) {
      line.text += static_cast<char>(byte);
      ++at;
      continue;
    }
    const std::optional<Decoded> decoded = DecodeAt(bytes, at);
    if (!decoded) return Cp437Line{Text(bytes), {}};
    const int cp437 = UnicodeToCp437(decoded->character);
    // Bytes below 32 are control bytes in a line, whatever picture the
    // screen shows for them: the keyboard refuses their characters too.
    if (cp437 < 0x20) {
      line.leftOut.push_back(decoded->character);
    } else {
      line.text += static_cast<char>(cp437);
    }
    at += decoded->length;
  }
  return line;
}

Text UnicodeName(char32_t character) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  Text digits;
  for (auto rest = static_cast<std::uint32_t>(character); rest != 0 || digits.size() < 4;
       rest >>= 4) {
    digits.insert(digits.begin(), kDigits[rest & 0xFu]);
  }
  return "U+" + digits;
}

}  // namespace tally
