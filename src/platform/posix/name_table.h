// The run's hold on the board and the names in the directories it looks
// up. A run opens the board (the current directory) first; every name is
// then looked up from a directory the run holds open, never again through
// a path that someone could change meanwhile. A name missing with its
// exact case is matched against its directory's entries regardless of
// case, and the temporaries that killed runs left are found among those
// entries too; a run keeps what it read here, so that each directory is
// read at most once however many names are looked up in it, and adds the
// names it creates itself. The table lies behind the run's board.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "failure/error_report.h"
#include "platform/owned_descriptor.h"
#include "platform/trust.h"

namespace tally::platform {

struct DirectoryNames {
  // The directory as the system knows it, whatever path led there.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Every entry but "." and "..", as (name in ASCII lower case, name): the
  // names that equal one another regardless of case lie together, sorted.
  std::set<std::pair<std::string, std::string>> entries;
};

// Where a walk starts (what a drive maps to, "/" for the root, "" for the
// board) and the directory part of a stored name ("DISP\"), and the
// directory that the lookup found for them, held open for the rest of the
// run: the display area and the message area are each looked up once a run.
struct FoundDirectory {
  std::string start;
  std::string dosPart;
  platform::OwnedDescriptor directory;
  std::string hostPath;  // as reports name it ("disp")
  struct stat info {};   // its details when it was found
};

// A file system mounted on the system, as a run that trusts only root
// learnt it from the system's table of mounts: its device, and whether an
// account other than root mounted it (and so decides what it reports).
struct KnownMount {
  std::uint64_t device = 0;
  bool ofAnotherAccount = false;
};

struct NameTable {
  std::vector<DirectoryNames> directories;
  std::vector<FoundDirectory> foundDirectories;
  DirectoryTrust trust = DirectoryTrust::AnyAccount;
  // Read when a run that trusts only root first meets a device, and again
  // for a device mounted since.
  std::vector<KnownMount> mounts;
};

}  // namespace tally::platform
