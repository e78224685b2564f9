// One character of UTF-8, as texts from outside (redirected input, names
// shown on standard error) hold them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tally {

struct DecodedCharacter {
  char32_t character;
  std::size_t length;  // its bytes
};

// The character whose UTF-8 encoding starts at bytes[at] (which is no
// ASCII byte), and its length; nothing when the bytes there are not a
// well-formed encoding (a stray continuation byte, a cut-off sequence, an
// overlong form, a surrogate or a number past U+10FFFF).
std::optional<DecodedCharacter> DecodeUtf8At(std::string_view bytes, std::size_t at);

}  // namespace tally
