#include "platform/posix/directory_names.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "platform/posix/file_errors.h"

namespace tally::platform {
namespace {

// Changes A to Z alone, whatever the locale: "Disp.TXT" becomes "disp.txt", and bytes outside
// ASCII stay as they are.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The entry of the directory, whatever path led there; for the table as
// it is given, to change or to read.
template <typename Table>
auto Find(Table& table, const HeldDirectory& directory) -> decltype(&table.directories.front()) {
  for (auto& entry : table.directories) {
    if (entry.device == directory.info.st_dev && entry.inode == directory.info.st_ino) {
      return &entry;
    }
  }
  return nullptr;
}

const std::set<std::pair<std::string, std::string>> kNoEntries;

// The entries read for the directory; none for one not read.
const std::set<std::pair<std::string, std::string>>& EntriesOf(const NameTable& table,
                                                               const HeldDirectory& directory) {
  const DirectoryNames* known = Find(table, directory);
  return known != nullptr ? known->entries : kNoEntries;
}

}  // namespace

StepFailure ReadNames(NameTable& table, const HeldDirectory& directory) {
  if (Find(table, directory) != nullptr) return {};
  // The held descriptor only finds names; reading the entries takes one
  // opened for reading, which the directory stream then owns.
  const int fd = OpenAtRetrying(directory.fd, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return StepFailure{FileStep::List, errno, {}};
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    CloseDescriptor(fd);
    return StepFailure{FileStep::List, err, {}};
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
  if (readError != 0) return StepFailure{FileStep::List, readError, {}};
  table.directories.push_back(std::move(read));
  return {};
}

std::optional<std::string> FirstNameLike(const NameTable& table, const HeldDirectory& directory,
                                         const std::string& name) {
  const auto& entries = EntriesOf(table, directory);
  const std::string folded = Folded(name);
  const auto at = entries.lower_bound({folded, ""});
  if (at == entries.end() || at->first != folded) return std::nullopt;
  return at->second;
}

std::vector<std::string> AllNamesIn(const NameTable& table, const HeldDirectory& directory) {
  std::vector<std::string> names;
  for (const auto& entry : EntriesOf(table, directory)) names.push_back(entry.second);
  return names;
}

void AddName(NameTable& table, const HeldDirectory& directory, const std::string& leaf) {
  if (DirectoryNames* known = Find(table, directory)) known->entries.emplace(Folded(leaf), leaf);
}

void DropName(NameTable& table, const HeldDirectory& directory, const std::string& leaf) {
  // Removes this exact spelling only: dropping "Log" leaves "LOG" listed.
  if (DirectoryNames* known = Find(table, directory)) known->entries.erase({Folded(leaf), leaf});
}

}  // namespace tally::platform
