/*
 * Turns a drive letter of either case into a table index, 'c' giving 2, and builds the variable's
 * name from it.
 */
#include "platform/drive_map.h"

namespace tally::platform {

std::size_t DriveIndex(char letter) {
  const char upper =
      (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return static_cast<std::size_t>(upper - 'A');
}

std::string DriveVariable(char letter) {
  return "TALLYCNF_DRIVE_" + std::string(1, static_cast<char>('A' + DriveIndex(letter)));
}

}  // namespace tally::platform
