// Files made with no name (O_TMPFILE) and named only once complete, so
// that a run killed before then leaves nothing: new display files, the
// settings saved for the first time, a new run log. Used only inside
// src/platform/posix.
#pragma once

#include <string>

namespace tally::platform {

// What an O_TMPFILE open fails with where there are no unnamed files: a
// file system without them (EOPNOTSUPP, or EINVAL from some), or a kernel
// that does not know the flag (it then opens the directory itself, which
// cannot be written). The named way reports any real fault on its own.
bool MeansNoUnnamedFiles(int err);

// Gives the unnamed file at fd the name leaf in the directory, which must
// not exist: by its descriptor, or through its entry in /proc where the
// system lets only the privileged link by descriptor (before Linux 6.10).
// 0 or the errno value; ENOENT when neither way is open here.
int LinkUnnamedFile(int fd, int directoryFd, const std::string& leaf);

}  // namespace tally::platform
