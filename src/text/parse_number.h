// The number a text begins with, in the decimal form or in one of the &H
// (hexadecimal), &O and & (octal) forms.
#pragma once

#include "text/conversions.h"

namespace tally {

// The number the text begins with, 0 when none; "Overflow" past a double.
double ParseNumber(const Text& text);

}  // namespace tally
