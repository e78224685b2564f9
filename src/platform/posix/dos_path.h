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
// the way is read by the walk itself and its contents walked in its place,
// so that what it passes through is checked as anything else is (in a run
// that trusts only root, every directory and link must be root's and
// closed to other accounts), and the links of one name, wherever they lie,
// share one budget: as many as the system follows in one lookup.
// ".." at the root of a drive, or of the host, names no directory, as on
// DOS, whose root directories have no "..".
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/drive_map.h"
#include "platform/file_failures.h"
#include "platform/file_refusals.h"
#include "platform/owned_descriptor.h"
#include "platform/posix/directory_names.h"
#include "platform/posix/name_table.h"

namespace tally::platform {

// Whether a symbolic link at the name's last component is followed, for a
// file that is read, or is the name itself, for a file that is replaced
// (the link gives way) or appended to (the link is refused).
enum class Follow { Last, NotLast };

// What the lookup of a stored name found.
struct FoundName {
  std::string path;  // the name as reports give it
  // The directory that the last component lies in, held open by the run's
  // table or by kept; and that component's name there ("." for a name that
  // ends in a separator, which names the directory itself).
  platform::HeldDirectory directory;
  platform::OwnedDescriptor kept;
  std::string leaf;
  // What the last component holds, and its details as the look found them
  // when it exists.
  platform::NameHolds holds = platform::NameHolds::Nothing;
  struct stat info {};
  // When the lookup failed: the step and why, and what the report names.
  // FileStep::Enter is a directory on the way that is missing, or a drive
  // whose variable names no directory (the report names the variable).
  platform::StepFailure failure;
  std::string failedName;
};

// Looks the stored name up from the board directory, the root or a
// drive's directory, in one walk with one budget of links for the whole
// name. The walk raises nothing: every failure, a check of a run that
// trusts only root among them, comes back in the result for the caller to
// raise. The board directory and each directory part found are held in
// the table for the rest of the run; the name "" is the board directory.
FoundName FindName(NameTable& names, const DriveMap& drives, const std::string& dosName,
                   Follow follow);

// The directory part of a name to which file names are joined as stored:
// all up to its last separator ("DISP\" for "DISP\", "" for "DISP", which
// names files in the current directory), or a bare drive ("C:").
std::string DosDirectoryPart(const std::string& dosPrefix);

}  // namespace tally::platform
