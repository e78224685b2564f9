// The entries of the directories a run looks names up in, read once a run
// into its name table. Used only inside src/platform/posix.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_failures.h"
#include "platform/posix/name_table.h"

namespace tally::platform {

// A directory the run holds open: its descriptor, its details and its
// name as reports give it ("" for the board directory).
struct HeldDirectory {
  int fd = -1;
  struct stat info {};
  std::string path;

  // The directory as reports name it: its path, "." for the board itself.
  std::string Shown() const { return path.empty() ? "." : path; }
  // A name in it as reports give it: "disp/mglst10.bbs", "mglst10.bbs" in
  // the board itself.
  std::string ShownNameOf(const std::string& name) const {
    return path.empty() || path.back() == '/' ? path + name : path + '/' + name;
  }
};

// Reads the directory's entries into the table, on the first call for it;
// later calls find them there. A directory that cannot be read gives the
// failed step back: a failed read is never taken for an empty directory.
StepFailure ReadNames(NameTable& table, const HeldDirectory& directory);

// Of a directory read: the first of its entries, in byte order, that
// equals name regardless of ASCII case, or nothing; or all of its entries.
std::optional<std::string> FirstNameLike(const NameTable& table, const HeldDirectory& directory,
                                         const std::string& name);
std::vector<std::string> AllNamesIn(const NameTable& table, const HeldDirectory& directory);

// The run made the name exist in the directory, or removed it. A directory
// not yet read is left to be read in full when it is first needed.
void AddName(NameTable& table, const HeldDirectory& directory, const std::string& leaf);
void DropName(NameTable& table, const HeldDirectory& directory, const std::string& leaf);

}  // namespace tally::platform
