#include <cstdlib>

#include "text/conversions.h"

namespace tally {

double ParseNumber(const Text& text) {
  // Placeholder until the real parser lands.
  return std::atof(text.c_str());
}

}  // namespace tally
