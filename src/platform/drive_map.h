// Where the drive letters of stored DOS names lie on the host. A board
// that runs under a DOS emulator keeps its drive C in a directory of its
// own, and TALLYCNF_DRIVE_C=/srv/bbs/drive_c says which; a letter without
// such a variable names the host's root directory.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace tally::platform {

inline constexpr std::size_t kDriveLetters = 26;

struct DriveMap {
  // By letter, A to Z: the variable's value as it is set, checked by the
  // lookup of the first name that needs it; nothing where it is not set.
  std::array<std::optional<std::string>, kDriveLetters> directory{};
};

// Every letter names the host's root: for the program's own names in the
// current directory, which carry no drive letter.
inline const DriveMap kNoDriveMapping{};

// The variable that maps a drive letter, given in either case:
// "TALLYCNF_DRIVE_C" for 'c' and 'C'.
std::string DriveVariable(char letter);

// The position of a drive letter (either case) in DriveMap::directory.
std::size_t DriveIndex(char letter);

// The mappings that the process's environment sets. On Windows drive
// letters are the machine's real drives and no variable is read.
DriveMap ReadDriveMap();

}  // namespace tally::platform
