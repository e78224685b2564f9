// How a stored DOS name reaches the host file system. Backslash and slash
// both separate directories; a leading drive letter with colon names the
// root; each component missing with its exact case is matched against the
// directory's entries regardless of case.
#pragma once

#include <string>

namespace tally {

struct HostPath {
  std::string path;     // the host path to use
  bool directoryFound;  // every directory on the way exists
  bool exists;          // the last component exists (when directoryFound)
};

HostPath ResolveDosName(const std::string& dosName);

}  // namespace tally
