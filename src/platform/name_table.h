// The names in the directories a run looks up. A name missing with its
// exact case is matched against its directory's entries regardless of case,
// and the temporaries that killed runs left are found among those entries
// too; a run keeps what it read here, so that each directory is read at most
// once however many names are looked up in it, and adds the names it
// creates itself. The run owns its table and passes it to every file
// operation; nothing of it outlives the run, and a name that the table does
// not hold is still looked for on the disk with its exact case.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "failure/error_report.h"

namespace tally {

struct DirectoryNames {
  std::string directory;  // its host path as the lookup joins it ("." for the current one)
  // Every entry but "." and "..", as (name in ASCII lower case, name): the
  // names that equal one another regardless of case lie together, sorted.
  std::set<std::pair<std::string, std::string>> entries;
};

// Where a walk starts (a drive's directory, the root or "") and the
// directory part of a stored name ("DISP\"), and the host directory that
// the lookup found for them ("disp"): the directories on the way are
// looked up once a run too.
struct FoundDirectory {
  std::string dosPart;
  std::string hostPath;
  unsigned permissions;  // its mode bits (07777)
};

struct NameTable {
  std::vector<DirectoryNames> directories;
  std::vector<FoundDirectory> foundDirectories;
};

namespace platform {

// The directory's entries ("" or "." for the current one) that equal name
// regardless of ASCII case, sorted; or all of them. The directory is read
// from the disk on the first call for it. A directory that cannot be read
// ends the run with "Path/File access error" at where: a failed read is
// never taken for an empty directory.
std::vector<std::string> NamesLike(NameTable& table, const std::string& directory,
                                   const std::string& name, Location where);
std::vector<std::string> AllNamesIn(NameTable& table, const std::string& directory, Location where);

// The run made the name exist in the directory, or removed it. A directory
// not yet read is left to be read in full when it is first needed.
void AddName(NameTable& table, const std::string& directory, const std::string& leaf);
void DropName(NameTable& table, const std::string& directory, const std::string& leaf);

}  // namespace platform
}  // namespace tally
