/*
 * Turns the state of files on disk into plain values that tests can compare: an owner and group
 * pair, or one string for a whole tree.
 */
#include "support/file_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

// The name a snapshot gives a special file; empty for a directory or a
// link that leads nowhere.
std::string SpecialName(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::fifo: return "fifo";
    case fs::file_type::socket: return "socket";
    case fs::file_type::character: return "character device";
    case fs::file_type::block: return "block device";
    default: return "";
  }
}

}  // namespace

std::pair<uid_t, gid_t> OwnerOf(const std::string& path, Links links) {
  struct stat info {};
  const int result =
      links == Links::Followed ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
  if (result != 0) {
    ADD_FAILURE() << "cannot look at " << path << ": " << std::strerror(errno);
    // Cast to the unsigned id types, -1 becomes their largest value, which chown reserves for
    // "leave unchanged".
    return {static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
  }
  return {info.st_uid, info.st_gid};
}

std::string Snapshot(const std::string& root, Links links, SpecialFiles specials) {
  std::string snapshot;
  // The iterator does not descend into linked directories, even with Links::Followed; such a link
  // stays one entry with nothing after its colon.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    // With root "/tmp/b", the entry "/tmp/b/MSGS/a" starts its line as "/MSGS/a: ".
    snapshot += path.substr(root.size()) + ": ";
    // This test must come first: is_regular_file() looks through links, so a link to a file would
    // otherwise show that file's bytes.
    if (links == Links::NotFollowed && entry.is_symlink()) {
      snapshot += "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      snapshot += ReadBytesOfFile(path);
    } else if (specials == SpecialFiles::Marked) {
      snapshot += SpecialName(entry.status());
    }
    snapshot += "\n";
  }
  return snapshot;
}

}  // namespace tally::testing
