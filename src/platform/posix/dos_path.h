// How a stored DOS name reaches the host file system. Backslash and slash
// both separate directories; a leading drive letter with colon names the
// directory that the drive map gives the letter, else the root, and so
// does the letter without a separator behind it ("C:MSGS\"); a leading
// separator names the root; each component missing with its exact case is
// matched against the directory's entries regardless of case, as the run's
// table of names holds them.
//
// The name is walked one component at a time from a directory the run
// holds open, each directory opened without following a link: a link on
// the way is read and followed by the walk itself, so that what it passes
// through is checked as anything else is (in a run that trusts only root,
// every directory and link must be root's and closed to other accounts).
// ".." at the root of a drive, or of the host, names no directory, as on
// DOS, whose root directories have no "..".
#pragma once

#include <sys/stat.h>

#include <string>

#include "failure/error_report.h"
#include "platform/drive_map.h"
#include "platform/file_refusals.h"
#include "platform/owned_descriptor.h"
#include "platform/posix/directory_names.h"
#include "platform/posix/name_table.h"

namespace tally {

// What the name's last component is. A symbolic link there is not
// followed: the link is the name. Directories on the way are followed.
enum class NameKind { Missing, RegularFile, Directory, SymbolicLink, Special };

struct HostPath {
  std::string path;  // the name as reports give it
  // The directory that the last component lies in, held open by the run's
  // table or by kept; and that component's name there ("." for a name that
  // ends in a separator, which names the directory itself).
  platform::HeldDirectory directory;
  std::string leaf;
  bool directoryFound = true;         // every directory on the way exists
  NameKind kind = NameKind::Missing;  // Missing when a directory on the way is missing
  struct stat info {};                // the last component's details when it exists
  // When a directory on the way is missing: what the report names (the
  // path as formed, or the drive variable whose directory is missing or
  // not absolute) and why.
  FailedFile unreachable;
  platform::OwnedDescriptor kept;  // the directory, where the table does not hold it
};

// What the name holds, for the refusals of file_refusals.h.
platform::NameHolds WhatItHolds(const HostPath& host);

// The board directory (the current directory), opened on its first use and
// held for the rest of the run; reports name it "".
platform::HeldDirectory BoardDirectory(NameTable& names, Location where);

// A directory on the way that cannot be read, or a name whose details
// cannot be read for any other reason than that it does not exist, ends the
// run with "Path/File access error" at where: the lookup never takes a
// failure for a missing name. A drive mapped to a directory that does not
// exist, or to a value that is not an absolute path, leaves every name on
// that drive with its directory missing.
HostPath ResolveDosName(NameTable& names, const std::string& dosName, const DriveMap& drives,
                        Location where);

// The name with every symbolic link at its last component followed, for a
// file that is read: what the links lead to, looked at in the same way.
HostPath FollowToTarget(NameTable& names, HostPath host, Location where);

// Ends the run with "Path not found" for a name whose directory is missing.
[[noreturn]] void RaisePathNotFound(const HostPath& host, Location where);

// The directory part of a name to which file names are joined as stored:
// all up to its last separator ("DISP\" for "DISP\", "" for "DISP", which
// names files in the current directory), or a bare drive ("C:").
std::string DosDirectoryPart(const std::string& dosPrefix);

}  // namespace tally
