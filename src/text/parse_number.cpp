#include "text/parse_number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "failure/error_locations.h"

namespace tally {
namespace {

// Digits beyond this many significant ones only scale the value.
constexpr std::size_t kSignificantDigits = 18;
// Any decimal exponent past this is far outside the range of a double, so
// larger ones need not be told apart (and cannot overflow our counters).
constexpr std::int64_t kExponentLimit = 1'000'000;

bool IsIgnoredInDecimal(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::int64_t Saturated(std::int64_t value) {
  if (value > kExponentLimit) return kExponentLimit;
  if (value < -kExponentLimit) return -kExponentLimit;
  return value;
}

// Reads the decimal form from the start of the text. The value is built
// from at most 18 significant digits and the decimal exponent, and then
// converted once, so it is the double nearest to that truncated value.
double ParseDecimal(const Text& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipIgnored = [&] {
    while (i < n && IsIgnoredInDecimal(text[i])) ++i;
  };

  skipIgnored();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  std::string significant;  // significant digits, without leading zeros
  std::int64_t scale = 0;   // value = significant * 10^scale
  bool anyDigit = false;
  bool pointSeen = false;
  for (;;) {
    skipIgnored();
    if (i >= n) break;
    const char c = text[i];
    if (c == '.') {
      if (pointSeen) break;  // a second point ends the number
      pointSeen = true;
      ++i;
      continue;
    }
    if (!IsDigit(c)) break;
    ++i;
    anyDigit = true;
    const bool leadingZero = significant.empty() && c == '0';
    if (leadingZero) {
      if (pointSeen) scale = Saturated(scale - 1);
    } else if (significant.size() < kSignificantDigits) {
      significant += c;
      if (pointSeen) scale = Saturated(scale - 1);
    } else if (!pointSeen) {
      scale = Saturated(scale + 1);  // dropped, but it still counts for the size
    }
  }
  if (!anyDigit) return 0.0;

  // The exponent letter belongs to the number even with no digits behind it.
  skipIgnored();
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    skipIgnored();
    bool exponentNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    std::int64_t exponent = 0;
    for (;;) {
      skipIgnored();
      if (i >= n || !IsDigit(text[i])) break;
      exponent = Saturated(exponent * 10 + (text[i] - '0'));
      ++i;
    }
    scale = Saturated(scale + (exponentNegative ? -exponent : exponent));
  }

  if (significant.empty()) return 0.0;  // all digits were zeros

  // strtod rounds correctly; the text holds no decimal point, so the
  // locale does not matter.
  const std::string literal = significant + "e" + std::to_string(scale);
  const double magnitude = std::strtod(literal.c_str(), nullptr);
  if (std::isinf(magnitude)) RaiseError(ErrorMessage::Overflow, at::kParseNumber);
  // Underflow is not a failure: strtod already gives the nearest double,
  // down to 0. A zero result is always +0.
  if (magnitude == 0.0) return 0.0;
  return negative ? -magnitude : magnitude;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// Reads the digits of an &H, &O or & form from position i. Blanks are not
// skipped here: the number ends at the first character that is not a digit
// of the base. A value of up to 16 bits is taken as a signed 16-bit
// integer, one of up to 32 bits as a signed 32-bit integer; a value that
// needs more than 32 bits is "Overflow", as the decimal form is past the
// range of its type.
double ParsePrefixed(const Text& text, std::size_t i, int base) {
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base) break;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFF'FFFFu) RaiseError(ErrorMessage::Overflow, at::kParseNumber);
  }
  if (value <= 0xFFFFu) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

// A type mark (% & ! #) behind the digits is not part of the number: like
// any other character that does not fit, it ends it.
double ParseNumber(const Text& text) {
  // The prefixed forms are told by their first character other than a
  // blank, tab or line feed (a carriage return is not passed over here).
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') {
    ++i;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h'))
      return ParsePrefixed(text, i + 1, 16);
    if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) return ParsePrefixed(text, i + 1, 8);
    return ParsePrefixed(text, i, 8);
  }
  return ParseDecimal(text);
}

}  // namespace tally
