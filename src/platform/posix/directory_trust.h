// What a run that trusts only root checks on its way: every directory it
// goes through and every link it follows must be root's, closed to other
// accounts and on a file system that root mounted, so that no other
// account can change what a name leads to while the run uses it. In every
// other run these checks pass. Used only inside src/platform/posix.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_failures.h"
#include "platform/posix/directory_names.h"
#include "platform/posix/name_table.h"

namespace tally::platform {

// A check that failed: the step, with the refusal's reason or the error
// of reading the system's table of mounts, and the name its report gives.
struct FailedCheck {
  StepFailure failure;
  std::string shownName;

  bool Failed() const { return failure.Failed(); }
};

// A directory the run stands in must be root's and on a file system that
// no other account mounted (such a file system reports whatever owners its
// maker likes). Anything else is refused, naming the directory.
FailedCheck DirectoryTrusted(NameTable& names, const HeldDirectory& directory);

// Going from the directory to a name in it: the directory must pass the
// check above and be writable by no group or other account, unless it has
// the sticky bit (as /tmp) and the name is not there yet or is root's
// alone: a directory, or a file or link of root's with no second name (a
// hard link that another account made to a root file is root's too, but
// not the file that name's maker chose). next is the name's details, or
// nothing when it is missing. Anything else is refused, naming the
// directory.
FailedCheck PassageTrusted(NameTable& names, const HeldDirectory& from, const struct stat* next);

// A link that the run follows must be root's, and lie on a file system
// that root mounted.
FailedCheck LinkTrusted(NameTable& names, const std::string& linkPath, const struct stat& link);

// Whether a file may be taken for this run's own leftover: in a run that
// trusts only root, only root's files with a single name are.
bool MayRemoveAsLeftover(const NameTable& names, const struct stat& file);

// The mounts that the system's table of mounts (/proc/self/mountinfo)
// lists: a mount is another account's when its options name a user other
// than root ("user_id=1000", as FUSE gives them), or when it is a FUSE
// mount that names none.
std::vector<KnownMount> MountsListed(std::string_view mountinfo);

}  // namespace tally::platform
