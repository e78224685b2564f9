// ParseNumber on any text, and RoundToInteger on what it gives: a finite
// number or "Overflow", and a rounding that is never more than half away.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "text/parse_number.h"

using tally::ErrorMessage;
using tally::ErrorReport;
using tally::fuzzing::Broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tally::Text text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  try {
    value = tally::ParseNumber(text);
  } catch (const ErrorReport& report) {
    if (report.message != ErrorMessage::Overflow)
      Broken("ParseNumber raised a message but Overflow");
    return 0;
  }
  // Past the range of a real the result is "Overflow", never an infinity.
  if (!std::isfinite(value)) Broken("ParseNumber gave a value that is not finite");
  // A few digits alone are that whole number, exactly.
  if (size >= 1 && size <= 15 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      value != std::strtod(text.c_str(), nullptr)) {
    Broken("ParseNumber misread a plain whole number");
  }
  try {
    const std::int16_t rounded = tally::RoundToInteger(value, {0, 0});
    if (std::fabs(static_cast<double>(rounded) - value) > 0.5) {
      Broken("RoundToInteger is more than half away");
    }
  } catch (const ErrorReport& report) {
    if (report.message != ErrorMessage::Overflow)
      Broken("RoundToInteger raised a message but Overflow");
    if (value > -32768.5 && value < 32767.5) Broken("RoundToInteger overflowed within the range");
  }
  return 0;
}
