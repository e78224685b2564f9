// The names of the temporary files that replacements write, and the pieces
// of a host path they are made from. Used only inside src/platform.
//
// A temporary lies beside the file it is to replace, hidden, and carries
// the program's mark and its maker's process id:
//   .<name>.tallycnf.<pid>.<six letters or digits>.tmp
// so that a later run can tell the temporary of a run that was killed from
// anything else in the directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::platform {

// The directory of a host path ("." for a bare name) and its last component.
std::string DirectoryOf(const std::string& path);
std::string LeafOf(const std::string& path);

// A temporary name beside the target, for its last component; attempt
// makes each try differ.
std::string TemporaryLeafFor(const std::string& targetLeaf, int processId, unsigned attempt);

// The maker's process id when the leaf has the shape of a temporary's name,
// else 0.
long MakerOfTemporary(std::string_view leaf);

}  // namespace tally::platform
