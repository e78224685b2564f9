// A line of text that comes as bytes from outside (a redirected standard
// input) taken into code page 437, as the keyboard takes typed characters.
#pragma once

#include <string_view>
#include <vector>

#include "text/conversions.h"

namespace tally {

struct Cp437Line {
  Text text;
  std::vector<char32_t> leftOut;  // characters code page 437 cannot hold, in order
};

// A line that is valid UTF-8 throughout gives, for each character, its code
// page 437 byte; a character without one (or one that is only a picture of
// a control byte, such as U+263A) is left out and listed. Any other line is
// taken as code page 437 bytes as it stands, as a script written for DOS
// holds them. ASCII bytes, control bytes included, are the same either way.
Cp437Line Cp437LineFromUtf8(std::string_view bytes);

// "U+20AC": the character's number in four or more upper-case hexadecimal
// digits.
Text UnicodeName(char32_t character);

}  // namespace tally
