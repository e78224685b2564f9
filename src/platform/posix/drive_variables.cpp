// The drive mappings from the environment: TALLYCNF_DRIVE_A to _Z.
#include <cstdlib>

#include "platform/drive_map.h"

namespace tally::platform {

DriveMap ReadDriveMap() {
  DriveMap drives;
  for (std::size_t i = 0; i < kDriveLetters; ++i) {
    const std::string name = DriveVariable(static_cast<char>('A' + i));
    if (const char* value = std::getenv(name.c_str())) drives.directory[i] = value;
  }
  return drives;
}

}  // namespace tally::platform
