#include "platform/posix/dos_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/posix/directory_trust.h"
#include "platform/posix/file_errors.h"
#include "platform/standard_streams.h"

namespace tally {
namespace {

using platform::HeldDirectory;
using platform::OwnedDescriptor;

// As many links as the system itself follows in one lookup: more is a loop.
constexpr int kMaxLinksFollowed = 40;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool HasDrive(const std::string& dosName) {
  return dosName.size() >= 2 && dosName[1] == ':' &&
         ((dosName[0] >= 'A' && dosName[0] <= 'Z') || (dosName[0] >= 'a' && dosName[0] <= 'z'));
}

// Appends a component to a path as reports give it, in place, so that a
// long name is formed in time linear in its length. "" stands for the
// board directory.
void Append(std::string& path, const std::string& name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

std::string Joined(std::string path, const std::string& name) {
  Append(path, name);
  return path;
}

// Errors that say the name is not there (or cannot be there, so that the
// lookup goes on to the other letter cases): no entry, a file where a
// directory would be, a name too long or a loop of links on the way.
bool MeansNoSuchName(int err) {
  return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A directory the walk stands in: one it opened itself, or one that the
// table (or the caller) holds.
struct Place {
  OwnedDescriptor owned;
  HeldDirectory held;
};

Place Borrowed(const HeldDirectory& held) {
  return Place{OwnedDescriptor(), held};
}

// How names are matched: stored DOS names regardless of case, what a link
// holds exactly as written.
enum class Matching { AnyCase, ExactCase };

// One name's walk: the table, where a failure is reported, the links still
// allowed, and the root above which ".." does not go.
struct Walk {
  NameTable& names;
  Location where;
  int linksLeft = kMaxLinksFollowed;
  std::optional<struct stat> driveRoot;  // for a stored name with a drive or from the root
};

// Opens the directory at name in from without following a link; nothing
// (errno set) where there is none. Its path is the caller's to give.
std::optional<Place> OpenDirectory(int from, const char* name) {
  OwnedDescriptor fd(platform::OpenAtRetrying(from, name, O_PATH | O_DIRECTORY | O_NOFOLLOW));
  if (!fd.IsOpen()) return std::nullopt;
  Place place{std::move(fd), {}};
  if (fstat(platform::Fd(place.owned.get()), &place.held.info) != 0) return std::nullopt;
  place.held.fd = platform::Fd(place.owned.get());
  return place;
}

Place OpenRoot(Location where) {
  std::optional<Place> root = OpenDirectory(AT_FDCWD, "/");
  if (!root) platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, "/", errno);
  root->held.path = "/";
  return std::move(*root);
}

// What a step into a directory found: the directory, with no path yet, and
// the name it was found under (its spelling in the directory); or why there
// is none.
struct Step {
  std::optional<Place> place;
  int missing = ENOENT;
  std::string name;
};

// Stands in the directory a step found, its path the one before with the
// name appended: the path moves along, so that a long name is formed in
// linear time.
void Enter(Place& at, Step& step) {
  std::string path = std::move(at.held.path);
  Append(path, step.name);
  at = std::move(*step.place);
  at.held.path = std::move(path);
}

// Walks a host path's components (a link's contents, a drive's directory)
// from at, exactly as spelt. Nothing where a component is missing.
Step WalkHostPath(Walk& walk, Place at, const std::string& path);

Step StepInto(Walk& walk, const HeldDirectory& from, const std::string& name, Matching matching);

// Follows the link at name in from, which must lead to a directory.
Step FollowDirectoryLink(Walk& walk, const HeldDirectory& from, const std::string& name,
                         const struct stat& link) {
  platform::CheckLinkTrusted(walk.names, Joined(from.path, name), link, walk.where);
  if (--walk.linksLeft < 0) return Step{std::nullopt, ELOOP, name};
  char target[PATH_MAX];
  const ssize_t length = readlinkat(from.fd, name.c_str(), target, sizeof target);
  if (length < 0) {
    const int err = errno;
    if (MeansNoSuchName(err) || err == EINVAL) return Step{std::nullopt, ENOENT, name};
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, walk.where,
                               Joined(from.path, name), err);
  }
  if (length == 0 || static_cast<std::size_t>(length) >= sizeof target) {
    return Step{std::nullopt, ENAMETOOLONG, name};
  }
  const std::string held(target, static_cast<std::size_t>(length));
  Step step = WalkHostPath(walk, held.front() == '/' ? OpenRoot(walk.where) : Borrowed(from), held);
  // Reports go on naming the link.
  step.name = name;
  return step;
}

Step WalkHostPath(Walk& walk, Place at, const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    Step next = StepInto(walk, at.held, component, Matching::ExactCase);
    if (!next.place) return next;
    Enter(at, next);
    platform::CheckDirectoryTrusted(walk.names, at.held, walk.where);
  }
  if (!at.owned.IsOpen()) {
    // The path named where it started: the step needs a hold of its own.
    std::optional<Place> same = OpenDirectory(at.held.fd, ".");
    if (!same) return Step{std::nullopt, errno, {}};
    same->held.path = std::move(at.held.path);
    return Step{std::move(same), 0, {}};
  }
  return Step{std::move(at), 0, {}};
}

// ".." from a directory: its parent, except at the root of the drive the
// walk started on or of the host, where a stored name finds no directory.
// What a link holds climbs as the system would: the root is its own parent.
Step StepUp(Walk& walk, const HeldDirectory& from, Matching matching) {
  const bool atDriveRoot = walk.driveRoot && SameFile(*walk.driveRoot, from.info);
  struct stat root {};
  const bool atHostRoot = stat("/", &root) == 0 && SameFile(root, from.info);
  if (matching == Matching::AnyCase && (atDriveRoot || atHostRoot)) {
    return Step{std::nullopt, ENOENT, ".."};
  }
  std::optional<Place> parent = OpenDirectory(from.fd, "..");
  if (!parent) {
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, walk.where,
                               Joined(from.path, ".."), errno);
  }
  platform::CheckPassageTrusted(walk.names, from, &parent->held.info, walk.where);
  return Step{std::move(parent), 0, ".."};
}

// The directory named name in from, exactly so: opened without following,
// or a link there followed. Nothing where the name is missing or no
// directory.
Step ExactDirectory(Walk& walk, const HeldDirectory& from, const std::string& name) {
  if (std::optional<Place> place = OpenDirectory(from.fd, name.c_str())) {
    platform::CheckPassageTrusted(walk.names, from, &place->held.info, walk.where);
    return Step{std::move(place), 0, name};
  }
  const int err = errno;
  if (err != ENOTDIR && err != ELOOP) {
    if (MeansNoSuchName(err)) return Step{std::nullopt, err, name};
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, walk.where,
                               Joined(from.path, name), err);
  }
  // Something that is no directory is there: a link, or a file in the way.
  struct stat info {};
  if (fstatat(from.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    const int lookErr = errno;
    if (MeansNoSuchName(lookErr)) return Step{std::nullopt, lookErr, name};
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, walk.where,
                               Joined(from.path, name), lookErr);
  }
  if (S_ISLNK(info.st_mode)) {
    platform::CheckPassageTrusted(walk.names, from, &info, walk.where);
    return FollowDirectoryLink(walk, from, name, info);
  }
  return Step{std::nullopt, ENOTDIR, name};
}

Step StepInto(Walk& walk, const HeldDirectory& from, const std::string& name, Matching matching) {
  if (name == "..") return StepUp(walk, from, matching);
  if (name == ".") {
    std::optional<Place> same = OpenDirectory(from.fd, ".");
    if (!same) {
      platform::RaiseSystemError(ErrorMessage::PathFileAccessError, walk.where,
                                 from.path.empty() ? "." : from.path, errno);
    }
    return Step{std::move(same), 0, "."};
  }
  Step exact = ExactDirectory(walk, from, name);
  if (exact.place || exact.missing != ENOENT || matching == Matching::ExactCase) return exact;
  // The one entry that the name matches regardless of case, if any.
  const std::optional<std::string> like =
      platform::FirstNameLike(walk.names, from, name, walk.where);
  if (!like || *like == name) return exact;
  return ExactDirectory(walk, from, *like);
}

// What a look at the last component found: its name as it is spelt in the
// directory and its details, or nothing.
struct LastLook {
  std::optional<std::string> name;
  struct stat info {};
};

bool LookAt(Walk& walk, const HeldDirectory& from, const std::string& name, struct stat& info) {
  if (fstatat(from.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
  const int err = errno;
  if (MeansNoSuchName(err)) return false;
  platform::RaiseSystemError(ErrorMessage::PathFileAccessError, walk.where, Joined(from.path, name),
                             err);
}

LastLook LookAtLast(Walk& walk, const HeldDirectory& from, const std::string& name,
                    Matching matching) {
  LastLook look;
  if (LookAt(walk, from, name, look.info)) {
    look.name = name;
    return look;
  }
  if (matching == Matching::ExactCase) return look;
  const std::optional<std::string> like =
      platform::FirstNameLike(walk.names, from, name, walk.where);
  if (like && *like != name && LookAt(walk, from, *like, look.info)) look.name = *like;
  return look;
}

NameKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return NameKind::RegularFile;
  if (S_ISDIR(mode)) return NameKind::Directory;
  if (S_ISLNK(mode)) return NameKind::SymbolicLink;
  return NameKind::Special;
}

// Where the names on a drive begin: the directory that the drive's
// variable names, reached from the root as a link's path is, or the root
// when it is not set. Nothing when the variable names no directory, with
// why in unreachable; a failure names the variable, which is what the
// operator can change.
std::optional<Place> DriveDirectory(Walk& walk, char letter, const DriveMap& drives,
                                    FailedFile& unreachable) {
  const std::optional<std::string>& mapped = drives.directory[DriveIndex(letter)];
  if (!mapped) return OpenRoot(walk.where);
  const std::string setting = DriveVariable(letter) + "=" + *mapped;
  if (mapped->empty() || mapped->front() != '/') {
    unreachable = FailedFile{setting, std::string(platform::kNotAbsolutePath)};
    return std::nullopt;
  }
  Step step = WalkHostPath(walk, OpenRoot(walk.where), *mapped);
  if (!step.place) {
    unreachable = FailedFile{setting, SystemReason(step.missing)};
    return std::nullopt;
  }
  step.place->held.path = *mapped;
  return std::move(step.place);
}

// The components of a DOS name from start on, and whether it names a
// directory (it ends in a separator, "." or "..").
std::vector<std::string> ComponentsOf(const std::string& dosName, std::size_t start,
                                      bool& endsInDirectory) {
  std::vector<std::string> components;
  std::string current;
  for (std::size_t i = start; i < dosName.size(); ++i) {
    if (IsSeparator(dosName[i])) {
      if (!current.empty()) components.push_back(std::move(current));
      current.clear();
    } else {
      current += dosName[i];
    }
  }
  endsInDirectory = current.empty() || current == "." || current == "..";
  if (!current.empty()) components.push_back(std::move(current));
  return components;
}

FoundDirectory* Found(NameTable& names, const std::string& dosPart) {
  for (FoundDirectory& known : names.foundDirectories) {
    if (known.dosPart == dosPart) return &known;
  }
  return nullptr;
}

HeldDirectory HeldFrom(const FoundDirectory& known) {
  HeldDirectory held;
  held.fd = platform::Fd(known.directory.get());
  held.path = known.hostPath;
  held.info.st_dev = static_cast<dev_t>(known.device);
  held.info.st_ino = static_cast<ino_t>(known.inode);
  held.info.st_mode = static_cast<mode_t>(S_IFDIR | known.permissions);
  held.info.st_uid = static_cast<uid_t>(known.owner);
  return held;
}

// Keeps the directory for the rest of the run under the name's directory
// part, and lends it back.
HeldDirectory Keep(NameTable& names, const std::string& dosPart, Place place) {
  FoundDirectory found;
  found.dosPart = dosPart;
  found.hostPath = place.held.path;
  found.device = static_cast<std::uint64_t>(place.held.info.st_dev);
  found.inode = static_cast<std::uint64_t>(place.held.info.st_ino);
  found.permissions = place.held.info.st_mode & 07777;
  found.owner = static_cast<unsigned>(place.held.info.st_uid);
  found.directory = std::move(place.owned);
  names.foundDirectories.push_back(std::move(found));
  return HeldFrom(names.foundDirectories.back());
}

// Where the walk of a stored name starts, and the key of its directories
// in the table: a drive with what it maps to, the root, or the board.
enum class Start { Board, Root, Drive };

}  // namespace

HeldDirectory BoardDirectory(NameTable& names, Location where) {
  // The key of the board's directory part, which is empty.
  const std::string key = "\n";
  if (const FoundDirectory* known = Found(names, key)) return HeldFrom(*known);
  std::optional<Place> board = OpenDirectory(AT_FDCWD, ".");
  if (!board) platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, ".", errno);
  return Keep(names, key, std::move(*board));
}

HostPath ResolveDosName(NameTable& names, const std::string& dosName, const DriveMap& drives,
                        Location where) {
  Walk walk{names, where, kMaxLinksFollowed, std::nullopt};
  HostPath result;
  std::size_t first = 0;
  Start start = Start::Board;
  std::string startKey;
  if (HasDrive(dosName)) {
    first = 2;
    start = Start::Drive;
    const std::optional<std::string>& mapped = drives.directory[DriveIndex(dosName[0])];
    startKey = mapped ? *mapped : "/";
  } else if (!dosName.empty() && IsSeparator(dosName[0])) {
    start = Start::Root;
    startKey = "/";
  }

  bool endsInDirectory = false;
  const std::vector<std::string> components = ComponentsOf(dosName, first, endsInDirectory);
  const std::size_t directories = endsInDirectory ? components.size() : components.size() - 1;
  // The directories on the way, once found, are taken from the table, by
  // where the walk starts and the names it takes.
  const std::string dosPart =
      startKey + '\n' + (endsInDirectory ? dosName : DosDirectoryPart(dosName));

  Place at;
  std::size_t next = 0;
  if (const FoundDirectory* known = directories > 0 ? Found(names, dosPart) : nullptr) {
    at = Borrowed(HeldFrom(*known));
    next = directories;
  } else if (start == Start::Board) {
    at = Borrowed(BoardDirectory(names, where));
  } else {
    std::optional<Place> drive = start == Start::Root
                                     ? std::optional<Place>(OpenRoot(where))
                                     : DriveDirectory(walk, dosName[0], drives, result.unreachable);
    if (!drive) {
      result.directoryFound = false;
      result.path = result.unreachable.path;
    } else {
      at = std::move(*drive);
      walk.driveRoot = at.held.info;
    }
  }

  int missing = 0;  // why the first missing directory is missing
  for (; next < directories; ++next) {
    if (!result.directoryFound) {
      // Missing from here on: the rest keeps its name as formed.
      Append(result.path, components[next]);
      continue;
    }
    Step step = StepInto(walk, at.held, components[next], Matching::AnyCase);
    if (!step.place) {
      result.directoryFound = false;
      missing = step.missing;
      result.path = std::move(at.held.path);
      Append(result.path, components[next]);
      continue;
    }
    Enter(at, step);
    platform::CheckDirectoryTrusted(names, at.held, where);
  }
  if (result.directoryFound) result.path = at.held.path;
  if (result.directoryFound && directories > 0 && at.owned.IsOpen()) {
    at = Borrowed(Keep(names, dosPart, std::move(at)));
  }

  if (!result.directoryFound) {
    result.kind = NameKind::Missing;
    if (!endsInDirectory) Append(result.path, components.back());
    if (missing != 0) result.unreachable = FailedFile{result.path, SystemReason(missing)};
  } else if (endsInDirectory) {
    result.kind = NameKind::Directory;
    result.info = at.held.info;
    result.leaf = ".";
  } else {
    const std::string& name = components.back();
    const LastLook look = LookAtLast(walk, at.held, name, Matching::AnyCase);
    platform::CheckPassageTrusted(names, at.held, look.name ? &look.info : nullptr, where);
    result.leaf = look.name ? *look.name : name;
    result.kind = look.name ? KindOf(look.info.st_mode) : NameKind::Missing;
    result.info = look.info;
    Append(result.path, result.leaf);
  }
  if (result.path.empty()) result.path = ".";
  result.directory = at.held;
  result.kept = std::move(at.owned);
  return result;
}

HostPath FollowToTarget(NameTable& names, HostPath host, Location where) {
  Walk walk{names, where, kMaxLinksFollowed, std::nullopt};
  while (host.kind == NameKind::SymbolicLink) {
    platform::CheckLinkTrusted(names, host.path, host.info, where);
    char target[PATH_MAX];
    const ssize_t length = readlinkat(host.directory.fd, host.leaf.c_str(), target, sizeof target);
    if (length < 0) {
      platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, host.path, errno);
    }
    const std::string held(target, static_cast<std::size_t>(length));
    // The report names the link when what it holds cannot be reached.
    if (--walk.linksLeft < 0 || held.empty() || held.size() >= sizeof target) {
      host.kind = NameKind::Missing;
      return host;
    }
    // The directory part is walked as a link to a directory is; the last
    // component is looked at without following.
    const std::size_t slash = held.rfind('/');
    const std::string leaf = slash == std::string::npos ? held : held.substr(slash + 1);
    Place at = Borrowed(host.directory);
    if (slash != std::string::npos) {
      Step step =
          WalkHostPath(walk, held.front() == '/' ? OpenRoot(where) : Borrowed(host.directory),
                       held.substr(0, slash));
      if (!step.place) {
        host.kind = NameKind::Missing;
        return host;
      }
      at = std::move(*step.place);
    }
    if (leaf.empty() || leaf == "." || leaf == "..") {
      host.kind = NameKind::Directory;
      return host;
    }
    struct stat info {};
    const bool exists = LookAt(walk, at.held, leaf, info);
    platform::CheckPassageTrusted(names, at.held, exists ? &info : nullptr, where);
    host.directory = at.held;
    if (at.owned.IsOpen()) host.kept = std::move(at.owned);
    host.leaf = leaf;
    host.info = info;
    host.kind = exists ? KindOf(info.st_mode) : NameKind::Missing;
  }
  return host;
}

platform::NameHolds WhatItHolds(const HostPath& host) {
  switch (host.kind) {
    case NameKind::Missing: return platform::NameHolds::Nothing;
    case NameKind::RegularFile:
      return platform::IsReadOnly(host.info.st_mode) ? platform::NameHolds::ReadOnlyFile
                                                     : platform::NameHolds::WritableFile;
    case NameKind::Directory: return platform::NameHolds::Directory;
    case NameKind::SymbolicLink: return platform::NameHolds::SymbolicLink;
    case NameKind::Special: return platform::NameHolds::Special;
  }
  return platform::NameHolds::Special;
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
