#include "text/utf8_line.h"

#include <cstdint>
#include <optional>

#include "text/cp437.h"
#include "text/utf8.h"

namespace tally {

Cp437Line Cp437LineFromUtf8(std::string_view bytes) {
  Cp437Line line;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte < 0x80) {
      line.text += static_cast<char>(byte);
      ++at;
      continue;
    }
    const std::optional<DecodedCharacter> decoded = DecodeUtf8At(bytes, at);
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
