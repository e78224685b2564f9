#include "text/conversions.h"

#include <algorithm>
#include <cmath>

#include "failure/error_locations.h"

namespace tally {

Text NumberText(std::int16_t n) {
  Text digits = std::to_string(n < 0 ? -static_cast<int>(n) : static_cast<int>(n));
  return (n < 0 ? "-" : " ") + digits;
}

Text TrimmedNumber(std::int16_t n) {
  // NumberText without its leading blank: the digits, with a minus sign
  // for a negative number, as std::to_string writes them.
  return std::to_string(n);
}

Text TrimBlanks(const Text& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == Text::npos) return Text();
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

Text UpperCase(const Text& text) {
  Text result = text;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

Text LeftPart(const Text& text, int count) {
  if (count < 0) RaiseError(ErrorMessage::IllegalFunctionCall, at::kLeftPart);
  return text.substr(0, static_cast<std::size_t>(count));
}

Text RightPart(const Text& text, int count) {
  if (count < 0) RaiseError(ErrorMessage::IllegalFunctionCall, at::kRightPart);
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
  return text.substr(text.size() - n);
}

Text BlankRun(int count) {
  if (count < 0) RaiseError(ErrorMessage::IllegalFunctionCall, at::kBlankRun);
  return Text(static_cast<std::size_t>(count), ' ');
}

std::int16_t RoundToInteger(double value, Location where) {
  // Nearest integer, a tie going to the even one; done by hand so that it
  // does not depend on the floating-point rounding mode.
  const double below = std::floor(value);
  const double fraction = value - below;
  double rounded = below;
  // below is a whole number: it is odd when halving it leaves a fraction.
  const bool odd = std::floor(below / 2.0) * 2.0 != below;
  if (fraction > 0.5 || (fraction == 0.5 && odd)) rounded = below + 1.0;
  // The range test is on the rounded value; NaN fails it too.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) RaiseError(ErrorMessage::Overflow, where);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace tally
