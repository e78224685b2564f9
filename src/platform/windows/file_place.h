// Where a name found on Windows lies: its full name, which the system's
// calls take as it is (the system looks names up itself), and the name as
// reports give it. A directory's full name ends in a separator, for names
// in it to be joined to. Used only inside src/platform/windows.
#pragma once

#include <string>

#include "platform/file_place.h"

namespace tally::platform {

struct FilePlace {
  std::wstring full;
  std::string shown;
};

}  // namespace tally::platform
