/*
 * Answers which names in a directory match a given one regardless of case, from a listing kept in
 * the caller's table. The first lookup in a directory reads it whole; later ones use the stored
 * listing and don't go back to the disk. A caller that creates or removes a file must therefore
 * record the change here, or lookups go on giving the old state.
 */
#include "platform/name_table.h"

#include <dirent.h>

#include <cerrno>
#include <string_view>

#include "platform/posix/file_errors.h"

namespace tally::platform {
namespace {

// The current directory has two spellings: "" where a name is joined to
// it, "." where it is named alone.
std::string Key(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

// Folds only A to Z, whatever the locale; other bytes must match exactly.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

DirectoryNames* Find(NameTable& table, const std::string& key) {
  for (DirectoryNames& entry : table.directories) {
    if (entry.directory == key) return &entry;
  }
  return nullptr;
}

DirectoryNames& Read(NameTable& table, const std::string& directory, Location where) {
  const std::string key = Key(directory);
  if (DirectoryNames* known = Find(table, key)) return *known;
  DIR* dir = opendir(key.c_str());
  if (dir == nullptr) {
    RaiseSystemError(ErrorMessage::PathFileAccessError, where, key, errno);
  }
  DirectoryNames read{key, {}};
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") read.entries.emplace(Folded(name), name);
  }
  const int readError = errno;
  closedir(dir);  // a directory only read from: its close has nothing to lose
  if (readError != 0) RaiseSystemError(ErrorMessage::PathFileAccessError, where, key, readError);
  // Stored only after a complete read, so a failed one leaves no partial listing behind.
  table.directories.push_back(std::move(read));
  return table.directories.back();
}

}  // namespace

std::vector<std::string> NamesLike(NameTable& table, const std::string& directory,
                                   const std::string& name, Location where) {
  const DirectoryNames& known = Read(table, directory, where);
  const std::string folded = Folded(name);
  std::vector<std::string> found;
  // Pairs sort by folded name, then exact name, and "" sorts first: "Msgs" starts at the first
  // "msgs" pair and collects both "MSGS" and "msgs".
  for (auto at = known.entries.lower_bound({folded, ""});
       at != known.entries.end() && at->first == folded; ++at) {
    found.push_back(at->second);
  }
  return found;
}

std::vector<std::string> AllNamesIn(NameTable& table, const std::string& directory,
                                    Location where) {
  std::vector<std::string> names;
  for (const auto& entry : Read(table, directory, where).entries) names.push_back(entry.second);
  return names;
}

// A directory not yet read needs no entry: its first read will find the name on disk.
void AddName(NameTable& table, const std::string& directory, const std::string& leaf) {
  if (DirectoryNames* known = Find(table, Key(directory)))
    known->entries.emplace(Folded(leaf), leaf);
}

void DropName(NameTable& table, const std::string& directory, const std::string& leaf) {
  if (DirectoryNames* known = Find(table, Key(directory)))
    known->entries.erase({Folded(leaf), leaf});
}

}  // namespace tally::platform
