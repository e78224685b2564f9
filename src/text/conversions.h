// Conversions between numbers and text shared by every module. Texts are
// byte strings of code page 437; integers are signed 16-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "failure/error_report.h"

namespace tally {

using Text = std::string;

// The most characters a text holds.
inline constexpr std::size_t kLongestText = 32767;

// A blank (n >= 0) or a minus sign, then the digits: 0 -> " 0", -5 -> "-5".
Text NumberText(std::int16_t n);
// NumberText without the leading blank: 0 -> "0", -5 -> "-5".
Text TrimmedNumber(std::int16_t n);
// Removes leading and trailing blanks (character 32 only).
Text TrimBlanks(const Text& text);
// a-z become A-Z; every other byte is unchanged.
Text UpperCase(const Text& text);
// The first / last count characters; a negative count is "Illegal function call".
Text LeftPart(const Text& text, int count);
Text RightPart(const Text& text, int count);
// count blanks; a negative count is "Illegal function call".
Text BlankRun(int count);
// Nearest integer, ties to even; "Overflow" outside int16_t, reported at
// the caller's location.
std::int16_t RoundToInteger(double value, Location where);

}  // namespace tally
