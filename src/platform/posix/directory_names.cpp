#include "platform/posix/directory_names.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "platform/posix/file_errors.h"

namespace tally::platform {
namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

DirectoryNames* Find(NameTable& table, const HeldDirectory& directory) {
  for (DirectoryNames& entry : table.directories) {
    if (entry.device == directory.info.st_dev && entry.inode == directory.info.st_ino) {
      return &entry;
    }
  }
  return nullptr;
}

// What reports call the directory: "." for the board directory.
std::string Named(const HeldDirectory& directory) {
  return directory.path.empty() ? "." : directory.path;
}

DirectoryNames& Read(NameTable& table, const HeldDirectory& directory, Location where) {
  if (DirectoryNames* known = Find(table, directory)) return *known;
  // The held descriptor only finds names; reading the entries takes one
  // opened for reading, which the directory stream then owns.
  const int fd = OpenAtRetrying(directory.fd, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) RaiseSystemError(ErrorMessage::PathFileAccessError, where, Named(directory), errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    CloseDescriptor(fd);
    RaiseSystemError(ErrorMessage::PathFileAccessError, where, Named(directory), err);
  }
  DirectoryNames read{static_cast<std::uint64_t>(directory.info.st_dev),
                      static_cast<std::uint64_t>(directory.info.st_ino),
                      {}};
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") read.entries.emplace(Folded(name), name);
  }
  const int readError = errno;
  closedir(dir);  // a directory only read from: its close has nothing to lose
  if (readError != 0) {
    RaiseSystemError(ErrorMessage::PathFileAccessError, where, Named(directory), readError);
  }
  table.directories.push_back(std::move(read));
  return table.directories.back();
}

}  // namespace

std::optional<std::string> FirstNameLike(NameTable& table, const HeldDirectory& directory,
                                         const std::string& name, Location where) {
  const DirectoryNames& known = Read(table, directory, where);
  const std::string folded = Folded(name);
  const auto at = known.entries.lower_bound({folded, ""});
  if (at == known.entries.end() || at->first != folded) return std::nullopt;
  return at->second;
}

std::vector<std::string> AllNamesIn(NameTable& table, const HeldDirectory& directory,
                                    Location where) {
  std::vector<std::string> names;
  for (const auto& entry : Read(table, directory, where).entries) names.push_back(entry.second);
  return names;
}

void AddName(NameTable& table, const HeldDirectory& directory, const std::string& leaf) {
  if (DirectoryNames* known = Find(table, directory)) known->entries.emplace(Folded(leaf), leaf);
}

void DropName(NameTable& table, const HeldDirectory& directory, const std::string& leaf) {
  if (DirectoryNames* known = Find(table, directory)) known->entries.erase({Folded(leaf), leaf});
}

}  // namespace tally::platform
