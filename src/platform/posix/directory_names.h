// The entries of the directories a run looks names up in, read once a run
// into its name table. Used only inside src/platform/posix.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "failure/error_report.h"
#include "platform/posix/name_table.h"

namespace tally::platform {

// A directory the run holds open: its descriptor, its details and its
// name as reports give it ("" for the board directory).
struct HeldDirectory {
  int fd = -1;
  struct stat info {};
  std::string path;
};

// The first of the directory's entries, in byte order, that equals name
// regardless of ASCII case, or nothing; or all of its entries. The
// directory is read on the first call for it.
// A directory that cannot be read ends the run with "Path/File access
// error" at where: a failed read is never taken for an empty directory.
std::optional<std::string> FirstNameLike(NameTable& table, const HeldDirectory& directory,
                                         const std::string& name, Location where);
std::vector<std::string> AllNamesIn(NameTable& table, const HeldDirectory& directory,
                                    Location where);

// The run made the name exist in the directory, or removed it. A directory
// not yet read is left to be read in full when it is first needed.
void AddName(NameTable& table, const HeldDirectory& directory, const std::string& leaf);
void DropName(NameTable& table, const HeldDirectory& directory, const std::string& leaf);

}  // namespace tally::platform
