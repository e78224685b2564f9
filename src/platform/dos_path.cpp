#include "platform/dos_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace tally {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool HasDrive(const std::string& dosName) {
  return dosName.size() >= 2 && dosName[1] == ':' &&
         ((dosName[0] >= 'A' && dosName[0] <= 'Z') || (dosName[0] >= 'a' && dosName[0] <= 'z'));
}

// "" stands for the current directory.
std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// A directory on the way is followed through links; the last component is
// taken as it stands.
enum class Component { Directory, LastName };

// Errors that say the name is not there (or cannot be there, so that the
// lookup goes on to the other letter cases): no entry, a file where a
// directory would be, a name too long or a loop of links on the way.
bool MeansNoSuchName(int err) {
  return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP;
}

// The mode of what the path names, or nothing when it does not exist.
std::optional<mode_t> ModeAt(const std::string& path, Component component, Location where) {
  struct stat info {};
  const int result =
      component == Component::Directory ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
  if (result == 0) return info.st_mode;
  if (MeansNoSuchName(errno)) return std::nullopt;
  RaiseError(ErrorMessage::PathFileAccessError, where);
}

// The entries of the directory whose names equal name regardless of ASCII
// case, other than name itself, in sorted order, so that the choice among
// several is always the same.
std::vector<std::string> OtherCasesOf(NameTable& names, const std::string& directory,
                                      const std::string& name, Location where) {
  std::vector<std::string> found = platform::NamesLike(names, directory, name, where);
  std::erase(found, name);
  return found;
}

struct FoundComponent {
  std::string name;
  mode_t mode;
};

// The existing name of the component in the directory: its exact name when
// that exists, else the first entry that matches regardless of case.
// Nothing when there is none (of a directory, where one is wanted).
std::optional<FoundComponent> FindComponent(NameTable& names, const std::string& directory,
                                            const std::string& name, Component component,
                                            Location where) {
  const auto fits = [component](const std::optional<mode_t>& mode) {
    return mode && (component == Component::LastName || S_ISDIR(*mode));
  };
  if (const auto mode = ModeAt(Join(directory, name), component, where); fits(mode)) {
    return FoundComponent{name, *mode};
  }
  for (const std::string& candidate : OtherCasesOf(names, directory, name, where)) {
    if (const auto mode = ModeAt(Join(directory, candidate), component, where); fits(mode)) {
      return FoundComponent{candidate, *mode};
    }
  }
  return std::nullopt;
}

NameKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return NameKind::RegularFile;
  if (S_ISDIR(mode)) return NameKind::Directory;
  if (S_ISLNK(mode)) return NameKind::SymbolicLink;
  return NameKind::Special;
}

const FoundDirectory* Found(const NameTable& names, const std::string& dosPart) {
  for (const FoundDirectory& known : names.foundDirectories) {
    if (known.dosPart == dosPart) return &known;
  }
  return nullptr;
}

}  // namespace

HostPath ResolveDosName(NameTable& names, const std::string& dosName, Location where) {
  std::size_t start = 0;
  std::string path;  // "" is the current directory
  // A drive letter names the host's root; so does a leading separator.
  if (HasDrive(dosName)) {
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

  HostPath result{path, path, true, NameKind::Directory, 0};
  const std::size_t directories = endsInDirectory ? components.size() : components.size() - 1;
  // The directories on the way, once found, are taken from the table.
  const std::string dosPart = endsInDirectory ? dosName : DosDirectoryPart(dosName);
  std::size_t first = 0;
  if (directories > 0) {
    if (const FoundDirectory* known = Found(names, dosPart)) {
      result.path = known->hostPath;
      result.permissions = known->permissions;
      first = directories;
    }
  }
  for (std::size_t i = first; i < components.size(); ++i) {
    const Component component = i < directories ? Component::Directory : Component::LastName;
    result.directory = result.path;
    if (result.kind != NameKind::Missing) {
      if (const auto found = FindComponent(names, result.path, components[i], component, where)) {
        result.path = Join(result.path, found->name);
        result.kind = KindOf(found->mode);
        result.permissions = found->mode & 07777;
        if (i + 1 == directories) {
          names.foundDirectories.push_back({dosPart, result.path, result.permissions});
        }
        continue;
      }
      if (component == Component::Directory) result.directoryFound = false;
      result.kind = NameKind::Missing;
      result.permissions = 0;
    }
    // Missing from here on: the rest keeps its name as formed.
    result.path = Join(result.path, components[i]);
  }
  if (result.path.empty()) result.path = ".";
  return result;
}

std::string DosDirectoryPart(const std::string& dosPrefix) {
  for (std::size_t i = dosPrefix.size(); i > 0; --i) {
    if (IsSeparator(dosPrefix[i - 1])) return dosPrefix.substr(0, i);
  }
  return HasDrive(dosPrefix) ? dosPrefix.substr(0, 2) : std::string();
}

}  // namespace tally
