#include "platform/drive_map.h"

#include <cstdlib>

namespace tally {

std::size_t DriveIndex(char letter) {
  const char upper =
      (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return static_cast<std::size_t>(upper - 'A');
}

std::string DriveVariable(char letter) {
  return "TALLYCNF_DRIVE_" + std::string(1, static_cast<char>('A' + DriveIndex(letter)));
}

DriveMap ReadDriveMap() {
  DriveMap drives;
  for (std::size_t i = 0; i < kDriveLetters; ++i) {
    const std::string name = DriveVariable(static_cast<char>('A' + i));
    if (const char* value = std::getenv(name.c_str())) drives.directory[i] = value;
  }
  return drives;
}

}  // namespace tally
