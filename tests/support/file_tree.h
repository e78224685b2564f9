// What a test sees of files on the disk: who owns one, and everything a
// directory tree holds, to tell whether a run changed it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

namespace tally::testing {

// Whether a symbolic link is looked through to what it points at, or
// taken as the link itself.
enum class Links { Followed, NotFollowed };

// The owner and group of the file; a file that cannot be looked at fails
// the test and gives an owner no file has.
std::pair<uid_t, gid_t> OwnerOf(const std::string& path, Links links);

// Whether FIFOs, sockets and devices are named as such in a snapshot, or
// show as entries with nothing in them.
enum class SpecialFiles { Marked, Unmarked };

// Every entry below root, one a line, its path from root with the bytes of
// a regular file. With links followed, a link shows what it points at;
// otherwise "link to <target>". Nothing but regular files is ever opened,
// so a FIFO never blocks the test.
std::string Snapshot(const std::string& root, Links links, SpecialFiles specials);

}  // namespace tally::testing
