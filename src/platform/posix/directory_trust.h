// What a run that trusts only root checks on its way: every directory it
// goes through and every link it follows must be root's and closed to
// other accounts, so that no other account can change what a name leads
// to while the run uses it. In every other run these checks pass. Used
// only inside src/platform/posix.
#pragma once

#include <sys/stat.h>

#include <string>

#include "failure/error_report.h"
#include "platform/posix/directory_names.h"
#include "platform/posix/name_table.h"

namespace tally::platform {

// Going from the directory to a name in it: the directory must be root's
// and writable by no group or other account, unless it has the sticky bit
// (as /tmp) and the name is root's or not there yet (then only root's run
// can make it). next is the name's details, or nothing when it is missing.
// Anything else ends the run with "Path/File access error", naming the
// directory.
void CheckPassageTrusted(const NameTable& names, const HeldDirectory& from, const struct stat* next,
                         Location where);

// A link that the run follows must be root's.
void CheckLinkTrusted(const NameTable& names, const std::string& linkPath, const struct stat& link,
                      Location where);

// Whether a file may be taken for this run's own leftover: in a run that
// trusts only root, only root's files are.
bool MayRemoveAsLeftover(const NameTable& names, const struct stat& file);

}  // namespace tally::platform
