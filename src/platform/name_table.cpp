/*
 * Reads a directory's entry names on the first request and answers later requests from the table.
 * NamesIn fills the table; AddName and DropName then keep a list already read in step with what
 * the run creates or removes, and leave an unread directory alone. They all find a list by the
 * spelling that Key gives, and their binary searches rely on the order that ReadNames sorts into.
 */
#include "platform/name_table.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace tally::platform {
namespace {

// The current directory has two spellings: "" where a name is joined to
// it, "." where it is named alone.
std::string Key(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

DirectoryNames* Find(NameTable& table, const std::string& key) {
  for (DirectoryNames& entry : table.directories) {
    if (entry.directory == key) return &entry;
  }
  return nullptr;
}

std::vector<std::string> ReadNames(const std::string& key, Location where) {
  DIR* dir = opendir(key.c_str());
  if (dir == nullptr) RaiseError(ErrorMessage::PathFileAccessError, where);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null at the end and on failure alike; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // Saved first, because closedir may change errno.
  const int readError = errno;
  closedir(dir);  // a directory only read from: its close has nothing to lose
  if (readError != 0) RaiseError(ErrorMessage::PathFileAccessError, where);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

const std::vector<std::string>& NamesIn(NameTable& table, const std::string& directory,
                                        Location where) {
  const std::string key = Key(directory);
  if (const DirectoryNames* known = Find(table, key)) return known->names;
  std::vector<std::string> names = ReadNames(key, where);
  table.directories.push_back({key, std::move(names)});
  // The reference holds until another directory is added: push_back may move the entries.
  return table.directories.back().names;
}

void AddName(NameTable& table, const std::string& directory, const std::string& leaf) {
  DirectoryNames* known = Find(table, Key(directory));
  if (known == nullptr) return;
  const auto at = std::lower_bound(known->names.begin(), known->names.end(), leaf);
  // A name already listed is not inserted twice.
  if (at == known->names.end() || *at != leaf) known->names.insert(at, leaf);
}

void DropName(NameTable& table, const std::string& directory, const std::string& leaf) {
  DirectoryNames* known = Find(table, Key(directory));
  if (known == nullptr) return;
  const auto at = std::lower_bound(known->names.begin(), known->names.end(), leaf);
  if (at != known->names.end() && *at == leaf) known->names.erase(at);
}

}  // namespace tally::platform
