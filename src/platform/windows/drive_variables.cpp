// On Windows a drive letter is the machine's real drive: the drive
// variables of the other systems are not read, and every letter is left
// unmapped.
#include "platform/drive_map.h"

namespace tally::platform {

DriveMap ReadDriveMap() {
  return DriveMap{};
}

}  // namespace tally::platform
