#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tally {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return b[i] == '\0';
}

// "" stands for the current directory.
std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool Exists(const std::string& path, bool wantDirectory) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return !wantDirectory || S_ISDIR(info.st_mode);
}

// The entries of the directory whose names equal name regardless of ASCII
// case, sorted so that the choice among several is always the same. A
// directory that cannot be listed has no such entries.
std::vector<std::string> EntriesIgnoringCase(const std::string& directory,
                                             const std::string& name) {
  std::vector<std::string> found;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return found;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;  // the end, or a failed read: what was read counts
    if (SameIgnoringCase(name, entry->d_name)) found.emplace_back(entry->d_name);
  }
  closedir(dir);  // a directory only read from: its close has nothing to lose
  std::sort(found.begin(), found.end());
  return found;
}

// The existing name of the component in the directory: its exact name when
// that exists, else the first entry that matches regardless of case. Empty
// when there is none (of the wanted kind).
std::string FindComponent(const std::string& directory, const std::string& name,
                          bool wantDirectory) {
  if (Exists(Join(directory, name), wantDirectory)) return name;
  for (const std::string& candidate : EntriesIgnoringCase(directory, name)) {
    if (Exists(Join(directory, candidate), wantDirectory)) return candidate;
  }
  return {};
}

}  // namespace

HostPath ResolveDosName(const std::string& dosName) {
  std::size_t start = 0;
  std::string path;  // "" is the current directory
  // A drive letter names the host's root; so does a leading separator.
  if (dosName.size() >= 2 && dosName[1] == ':' &&
      ((dosName[0] >= 'A' && dosName[0] <= 'Z') || (dosName[0] >= 'a' && dosName[0] <= 'z'))) {
    path = "/";
    start = 2;
  } else if (!dosName.empty() && IsSeparator(dosName[0])) {
    path = "/";
  }

  std::vector<std::string> components;
  std::string current;
  for (std::size_t i = start; i < dosName.size(); ++i) {
    if (IsSeparator(dosName[i])) {
      if (!current.empty()) components.push_back(current);
      current.clear();
    } else {
      current += dosName[i];
    }
  }
  // A name that ends in a separator names the directory itself.
  const bool endsInDirectory = current.empty();
  if (!endsInDirectory) components.push_back(current);

  HostPath result{path, true, true};
  const std::size_t directories = endsInDirectory ? components.size() : components.size() - 1;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool isDirectory = i < directories;
    if (result.directoryFound && result.exists) {
      const std::string found = FindComponent(result.path, components[i], isDirectory);
      if (!found.empty()) {
        result.path = Join(result.path, found);
        continue;
      }
      if (isDirectory) result.directoryFound = false;
      result.exists = false;
    }
    // Missing from here on: the rest keeps its name as formed.
    result.path = Join(result.path, components[i]);
  }
  if (!result.directoryFound) result.exists = false;
  if (result.path.empty()) result.path = ".";
  return result;
}

}  // namespace tally
