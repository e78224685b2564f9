// How a stored DOS name reaches the host file system. Backslash and slash
// both separate directories; a leading drive letter with colon names the
// directory that the drive map gives the letter, else the root, and so
// does the letter without a separator behind it ("C:MSGS\"); a leading
// separator names the root; each component missing with its exact case is
// matched against the directory's entries regardless of case, as the run's
// table of names holds them.
#pragma once

#include <string>

#include "failure/error_report.h"
#include "platform/drive_map.h"
#include "platform/name_table.h"

namespace tally {

// What the name's last component is. A symbolic link there is not
// followed: the link is the name. Directories on the way are followed.
enum class NameKind { Missing, RegularFile, Directory, SymbolicLink, Special };

struct HostPath {
  std::string path;       // the host path to use
  std::string directory;  // where the last component lies, as the table names it
  bool directoryFound;    // every directory on the way exists
  NameKind kind;          // Missing when a directory on the way is missing
  unsigned permissions;   // the last component's mode bits (07777) when it exists
  // When a directory on the way is missing: what the report names (the
  // path as formed, or the drive variable whose directory is missing or
  // not absolute) and why.
  FailedFile unreachable;
};

// A directory on the way that cannot be read, or a name whose details
// cannot be read for any other reason than that it does not exist, ends the
// run with "Path/File access error" at where: the lookup never takes a
// failure for a missing name. A drive mapped to a directory that does not
// exist, or to a value that is not an absolute path, leaves every name on
// that drive with its directory missing.
HostPath ResolveDosName(NameTable& names, const std::string& dosName, const DriveMap& drives,
                        Location where);

// Ends the run with "Path not found" for a name whose directory is missing.
[[noreturn]] void RaisePathNotFound(const HostPath& host, Location where);

// The directory part of a name to which file names are joined as stored:
// all up to its last separator ("DISP\" for "DISP\", "" for "DISP", which
// names files in the current directory), or a bare drive ("C:").
std::string DosDirectoryPart(const std::string& dosPrefix);

}  // namespace tally
