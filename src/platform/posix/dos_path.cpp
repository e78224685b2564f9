#include "platform/posix/dos_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/posix/file_errors.h"
#include "platform/standard_streams.h"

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

// What a look at a name found: its mode, or why it is not there.
struct Look {
  std::optional<mode_t> mode;
  int missing = 0;  // the errno value that says so, when mode is empty
};

Look LookAt(const std::string& path, Component component, Location where) {
  struct stat info {};
  const int result =
      component == Component::Directory ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
  if (result == 0) return Look{info.st_mode};
  const int err = errno;
  if (MeansNoSuchName(err)) return Look{std::nullopt, err};
  platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, path, err);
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

struct ComponentLookup {
  std::optional<FoundComponent> found;
  int missing = ENOENT;  // when nothing was found: the errno value that says why
};

// The existing name of the component in the directory: its exact name when
// that exists, else the first entry that matches regardless of case.
// Nothing when there is none (of a directory, where one is wanted).
ComponentLookup FindComponent(NameTable& names, const std::string& directory,
                              const std::string& name, Component component, Location where) {
  const auto fits = [component](const std::optional<mode_t>& mode) {
    return mode && (component == Component::LastName || S_ISDIR(*mode));
  };
  ComponentLookup lookup;
  const Look exact = LookAt(Join(directory, name), component, where);
  if (fits(exact.mode)) {
    lookup.found = FoundComponent{name, *exact.mode};
    return lookup;
  }
  // Something of that name that is no directory is in the way.
  lookup.missing = exact.mode ? ENOTDIR : exact.missing;
  for (const std::string& candidate : OtherCasesOf(names, directory, name, where)) {
    if (const Look look = LookAt(Join(directory, candidate), component, where); fits(look.mode)) {
      lookup.found = FoundComponent{candidate, *look.mode};
      return lookup;
    }
  }
  return lookup;
}

NameKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return NameKind::RegularFile;
  if (S_ISDIR(mode)) return NameKind::Directory;
  if (S_ISLNK(mode)) return NameKind::SymbolicLink;
  return NameKind::Special;
}

// Where the names on a drive begin: the directory that the drive's
// variable names, used exactly as set, or the root when it is not set.
// Nothing when the variable names no directory, with why in unreachable;
// a failure names the variable, which is what the operator can change.
std::optional<std::string> DriveDirectory(char letter, const DriveMap& drives, Location where,
                                          FailedFile& unreachable) {
  const std::optional<std::string>& mapped = drives.directory[DriveIndex(letter)];
  if (!mapped) return "/";
  const std::string setting = DriveVariable(letter) + "=" + *mapped;
  if (mapped->empty() || mapped->front() != '/') {
    unreachable = FailedFile{setting, std::string(platform::kNotAbsolutePath)};
    return std::nullopt;
  }
  struct stat info {};
  if (stat(mapped->c_str(), &info) != 0) {
    const int err = errno;
    if (!MeansNoSuchName(err)) {
      platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, setting, err);
    }
    unreachable = FailedFile{setting, SystemReason(err)};
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) return *mapped;
  unreachable = FailedFile{setting, SystemReason(ENOTDIR)};
  return std::nullopt;
}

// The components of a DOS name from start on, and whether it ends in a
// separator (then it names the directory itself).
std::vector<std::string> ComponentsOf(const std::string& dosName, std::size_t start,
                                      bool& endsInDirectory) {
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
  endsInDirectory = current.empty();
  if (!endsInDirectory) components.push_back(current);
  return components;
}

const FoundDirectory* Found(const NameTable& names, const std::string& dosPart) {
  for (const FoundDirectory& known : names.foundDirectories) {
    if (known.dosPart == dosPart) return &known;
  }
  return nullptr;
}

}  // namespace

HostPath ResolveDosName(NameTable& names, const std::string& dosName, const DriveMap& drives,
                        Location where) {
  // "" is the current directory.
  HostPath result{"", "", true, NameKind::Directory, 0, {}};
  std::size_t start = 0;
  if (HasDrive(dosName)) {
    start = 2;
    if (const auto directory = DriveDirectory(dosName[0], drives, where, result.unreachable)) {
      result.path = *directory;
    } else {
      result.directoryFound = false;
      result.kind = NameKind::Missing;
    }
  } else if (!dosName.empty() && IsSeparator(dosName[0])) {
    result.path = "/";
  }

  bool endsInDirectory = false;
  const std::vector<std::string> components = ComponentsOf(dosName, start, endsInDirectory);
  const std::size_t directories = endsInDirectory ? components.size() : components.size() - 1;
  // The directories on the way, once found, are taken from the table, by
  // where the walk starts (a drive's directory) and the names it takes.
  const std::string dosPart =
      result.path + '\n' + (endsInDirectory ? dosName : DosDirectoryPart(dosName));
  std::size_t first = 0;
  if (directories > 0 && result.kind != NameKind::Missing) {
    if (const FoundDirectory* known = Found(names, dosPart)) {
      result.path = known->hostPath;
      result.permissions = known->permissions;
      first = directories;
    }
  }
  int missing = 0;  // why the first missing directory is missing
  for (std::size_t i = first; i < components.size(); ++i) {
    const Component component = i < directories ? Component::Directory : Component::LastName;
    result.directory = result.path;
    if (result.kind != NameKind::Missing) {
      const ComponentLookup lookup =
          FindComponent(names, result.path, components[i], component, where);
      if (lookup.found) {
        result.path = Join(result.path, lookup.found->name);
        result.kind = KindOf(lookup.found->mode);
        result.permissions = lookup.found->mode & 07777;
        if (i + 1 == directories) {
          names.foundDirectories.push_back({dosPart, result.path, result.permissions});
        }
        continue;
      }
      if (component == Component::Directory) {
        result.directoryFound = false;
        missing = lookup.missing;
      }
      result.kind = NameKind::Missing;
      result.permissions = 0;
    }
    // Missing from here on: the rest keeps its name as formed.
    result.path = Join(result.path, components[i]);
  }
  if (result.path.empty()) result.path = ".";
  if (missing != 0) result.unreachable = FailedFile{result.path, SystemReason(missing)};
  return result;
}

void RaisePathNotFound(const HostPath& host, Location where) {
  RaiseFileError(ErrorMessage::PathNotFound, where, host.unreachable);
}

std::string DosDirectoryPart(const std::string& dosPrefix) {
  for (std::size_t i = dosPrefix.size(); i > 0; --i) {
    if (IsSeparator(dosPrefix[i - 1])) return dosPrefix.substr(0, i);
  }
  return HasDrive(dosPrefix) ? dosPrefix.substr(0, 2) : std::string();
}

}  // namespace tally
