#include "platform/posix/dos_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

#include "platform/posix/directory_trust.h"
#include "platform/posix/file_errors.h"

namespace tally::platform {
namespace {

using platform::FailedCheck;
using platform::FileStep;
using platform::HeldDirectory;
using platform::NameHolds;
using platform::OwnedDescriptor;
using platform::StepFailure;
using platform::SystemError;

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

// Errors that say the name is not there (or cannot be there, so that the
// lookup goes on to the other letter cases): no entry, a file where a
// directory would be, a name too long or a loop of links on the way.
bool MeansNoSuchName(int err) {
  return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

NameHolds HoldsOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) {
    return platform::IsReadOnly(info.st_mode) ? NameHolds::ReadOnlyFile : NameHolds::WritableFile;
  }
  if (S_ISDIR(info.st_mode)) return NameHolds::Directory;
  if (S_ISLNK(info.st_mode)) return NameHolds::SymbolicLink;
  return NameHolds::Special;
}

// A directory the walk stands in: one it opened itself, or one that the
// table holds.
struct Place {
  OwnedDescriptor owned;
  HeldDirectory held;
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

// Where a component to walk comes from, which decides what a report names
// when it is missing: the directory a drive's variable names (the
// variable), the stored name (the name as formed), or what a link at its
// last component leads to, for a file that is read (the stored name).
enum class Origin : std::uint8_t { Drive, Stored, Target };

struct Component {
  Component(std::string named, Origin from, std::size_t storedIndex)
      : name(std::move(named)), origin(from), stored(storedIndex) {}

  std::string name;
  Origin origin = Origin::Stored;
  std::size_t stored = 0;  // which of the stored name's components it is, or came from
  bool anyCase = false;    // matched regardless of case: the stored name's own
  bool last = false;       // the name itself: looked at, never entered
  // No name: the end of a link's contents, from which reports name the
  // link (shownAfter) for where the contents led.
  bool endOfLink = false;
  std::string shownAfter;
};

// One name's walk: the components still to walk, the directory it stands
// in (whose path is the path as reports give it), the links still allowed,
// and what it found.
struct Walk {
  Walk(NameTable& table, const std::vector<std::string>& components, Follow followLast)
      : names(table), stored(components), follow(followLast) {}

  NameTable& names;
  const std::vector<std::string>& stored;
  Follow follow;
  // The components still to walk: the contents of links in front, then
  // the stored name's own from nextStored on, the one at leafAt (if any)
  // its last component.
  std::deque<Component> queue;
  std::size_t nextStored = std::string::npos;  // none until the start is entered
  std::size_t leafAt = std::string::npos;
  Place at;
  int linksLeft = kMaxLinksFollowed;
  std::optional<struct stat> driveRoot;  // for a stored name with a drive or from the root
  std::optional<struct stat> hostRoot;   // looked up when first needed
  // The stored component being walked, and the path where it began: kept
  // as a length while the path only grows, copied once a link in it is
  // followed.
  std::size_t storedAt = std::string::npos;
  std::size_t storedStartLength = 0;
  std::optional<std::string> storedStart;
  std::string setting;    // "TALLYCNF_DRIVE_C=/srv/drive_c", for a drive's directory
  std::string nameShown;  // the stored name as reports give it, once its last component is found
  bool lastFound = false;
  // The directory part, to be kept in the table under these keys once
  // walked, before the last component is looked at.
  bool keepDirectory = false;
  std::string start;
  std::string dosPart;
  FoundName found;
};

// Ends the walk with the failure, naming shownName.
bool Fail(Walk& walk, StepFailure failure, std::string shownName) {
  walk.found.failure = failure;
  walk.found.failedName = std::move(shownName);
  return false;
}

bool Passes(Walk& walk, FailedCheck check) {
  return !check.Failed() || Fail(walk, check.failure, std::move(check.shownName));
}

// Ends the walk for a component that is not there. A directory on the way
// is named with the rest of the stored name as formed; what a link at the
// last component leads to is a name that cannot be opened.
bool Missing(Walk& walk, const Component& component, SystemError err) {
  switch (component.origin) {
    case Origin::Drive: return Fail(walk, {FileStep::Enter, err, {}}, walk.setting);
    case Origin::Stored: {
      std::string shown = walk.storedStart ? *walk.storedStart
                                           : walk.at.held.path.substr(0, walk.storedStartLength);
      for (std::size_t i = walk.storedAt; i < walk.stored.size(); ++i)
        Append(shown, walk.stored[i]);
      return Fail(walk, {FileStep::Enter, err, {}}, std::move(shown));
    }
    case Origin::Target: break;
  }
  return Fail(walk, {FileStep::Open, err, {}}, walk.nameShown);
}

// Stands in the directory found at name: the path moves along, so that a
// long name is formed in linear time. Every directory the walk stands in
// is checked.
bool Enter(Walk& walk, Place child, const std::string& name) {
  std::string path = std::move(walk.at.held.path);
  Append(path, name);
  walk.at = std::move(child);
  walk.at.held.path = std::move(path);
  return Passes(walk, platform::DirectoryTrusted(walk.names, walk.at.held));
}

// Stands in the root, for a walk from there: the drive or a link's
// contents.
bool EnterRoot(Walk& walk) {
  std::optional<Place> root = OpenDirectory(AT_FDCWD, "/");
  if (!root) {
    const int err = errno;
    return Fail(walk, {FileStep::Look, err, {}}, "/");
  }
  walk.at = std::move(*root);
  walk.at.held.path = "/";
  return true;
}

// Puts the components of what a link holds in front of those left, the
// link's own place taken by them. A link on the way to a directory ends
// with the link's name in reports again; what a link at the last component
// leads to ends with a last component of its own, unless it names a
// directory.
void PushContents(Walk& walk, const Component& link, const std::string& contents,
                  std::string shownAfter) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= contents.size()) {
    std::size_t end = contents.find('/', start);
    if (end == std::string::npos) end = contents.size();
    if (end > start) pieces.push_back(contents.substr(start, end - start));
    start = end + 1;
  }
  const bool namesDirectory =
      contents.back() == '/' || pieces.empty() || pieces.back() == "." || pieces.back() == "..";
  if (!link.last) {
    Component end({}, link.origin, link.stored);
    end.endOfLink = true;
    end.shownAfter = std::move(shownAfter);
    walk.queue.push_front(std::move(end));
  }
  for (std::size_t i = pieces.size(); i > 0; --i) {
    Component piece(std::move(pieces[i - 1]), link.origin, link.stored);
    piece.last = link.last && i == pieces.size() && !namesDirectory;
    walk.queue.push_front(std::move(piece));
  }
}

// Reads the link at name in the directory the walk stands in and walks
// what it holds in its place: the one place where a link is read. A link
// that has gone since its look, or holds nothing, leads nowhere, as the
// system takes it.
bool FollowLink(Walk& walk, Component link, const std::string& shownLink, const struct stat& info) {
  if (!Passes(walk, platform::LinkTrusted(walk.names, shownLink, info))) return false;
  if (--walk.linksLeft < 0) return Missing(walk, link, ELOOP);
  char contents[PATH_MAX];
  const ssize_t length = readlinkat(walk.at.held.fd, link.name.c_str(), contents, sizeof contents);
  if (length < 0) {
    const int err = errno;
    if (MeansNoSuchName(err) || err == EINVAL) return Missing(walk, link, ENOENT);
    return Fail(walk, {FileStep::ReadLink, err, {}}, shownLink);
  }
  if (length == 0) return Missing(walk, link, ENOENT);
  if (static_cast<std::size_t>(length) >= sizeof contents) {
    return Missing(walk, link, ENAMETOOLONG);
  }
  if (link.origin == Origin::Stored && !walk.storedStart) {
    walk.storedStart = walk.at.held.path.substr(0, walk.storedStartLength);
  }
  const std::string held(contents, static_cast<std::size_t>(length));
  PushContents(walk, link, held, walk.at.held.ShownNameOf(link.name));
  return held.front() != '/' || EnterRoot(walk);
}

// What a step into a directory did: went on (into the directory, or into
// a link's contents), found nothing there, or ended the walk.
enum class Went : std::uint8_t { On, NotThere, Ended };

// The directory named name in the directory the walk stands in, exactly
// so: opened without following a link, or a link there followed. Why there
// is none, in missing.
Went IntoDirectory(Walk& walk, const Component& component, const std::string& name,
                   SystemError& missing) {
  HeldDirectory& from = walk.at.held;
  if (std::optional<Place> child = OpenDirectory(from.fd, name.c_str())) {
    if (!Passes(walk, platform::PassageTrusted(walk.names, from, &child->held.info))) {
      return Went::Ended;
    }
    return Enter(walk, std::move(*child), name) ? Went::On : Went::Ended;
  }
  const int err = errno;
  if (err != ENOTDIR && err != ELOOP) {
    missing = err;
    if (MeansNoSuchName(err)) return Went::NotThere;
    Fail(walk, {FileStep::Look, err, {}}, from.ShownNameOf(name));
    return Went::Ended;
  }
  // Something that is no directory is there: a link, or a file in the way.
  struct stat info {};
  if (fstatat(from.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    missing = errno;
    if (MeansNoSuchName(missing)) return Went::NotThere;
    Fail(walk, {FileStep::Look, missing, {}}, from.ShownNameOf(name));
    return Went::Ended;
  }
  if (!S_ISLNK(info.st_mode)) {
    missing = ENOTDIR;
    return Went::NotThere;
  }
  if (!Passes(walk, platform::PassageTrusted(walk.names, from, &info))) return Went::Ended;
  Component link = component;
  link.name = name;
  return FollowLink(walk, std::move(link), from.ShownNameOf(name), info) ? Went::On : Went::Ended;
}

// A component of the stored name is matched once: its exact name, else the
// first entry in byte order that equals it regardless of case.
bool StepDown(Walk& walk, const Component& component) {
  SystemError missing = 0;
  Went went = IntoDirectory(walk, component, component.name, missing);
  if (went == Went::NotThere && missing == ENOENT && component.anyCase) {
    if (const StepFailure failure = platform::ReadNames(walk.names, walk.at.held);
        failure.Failed()) {
      return Fail(walk, failure, walk.at.held.Shown());
    }
    const std::optional<std::string> like =
        platform::FirstNameLike(walk.names, walk.at.held, component.name);
    if (like && *like != component.name) went = IntoDirectory(walk, component, *like, missing);
  }
  if (went == Went::NotThere) return Missing(walk, component, missing);
  return went == Went::On;
}

// ".." from a directory: its parent, except at the root of the drive the
// walk started on or of the host, where a stored name finds no directory.
// What a link holds climbs as the system would: the root is its own parent.
bool StepUp(Walk& walk, const Component& component) {
  const struct stat& from = walk.at.held.info;
  if (component.anyCase) {
    if (!walk.hostRoot) {
      struct stat root {};
      if (stat("/", &root) == 0) walk.hostRoot = root;
    }
    if ((walk.driveRoot && SameFile(*walk.driveRoot, from)) ||
        (walk.hostRoot && SameFile(*walk.hostRoot, from))) {
      return Missing(walk, component, ENOENT);
    }
  }
  std::optional<Place> parent = OpenDirectory(walk.at.held.fd, "..");
  if (!parent) {
    const int err = errno;
    return Fail(walk, {FileStep::Look, err, {}}, walk.at.held.ShownNameOf(".."));
  }
  if (!Passes(walk, platform::PassageTrusted(walk.names, walk.at.held, &parent->held.info))) {
    return false;
  }
  return Enter(walk, std::move(*parent), "..");
}

// "." stays where the walk stands.
bool StepHere(Walk& walk) {
  Append(walk.at.held.path, ".");
  return Passes(walk, platform::DirectoryTrusted(walk.names, walk.at.held));
}

// The details of name in the directory, not following a link; the error
// where there are none.
SystemError LookAt(const HeldDirectory& from, const std::string& name, struct stat& info) {
  return fstatat(from.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Looks at the last component without following a link: the exact name,
// else for the stored name's own the first entry that equals it
// regardless of case. A link there is followed for a file that is read.
bool LookAtLast(Walk& walk, const Component& component) {
  const HeldDirectory& from = walk.at.held;
  struct stat info {};
  std::string leaf = component.name;
  SystemError err = LookAt(from, leaf, info);
  if (err != 0 && !MeansNoSuchName(err)) {
    return Fail(walk, {FileStep::Look, err, {}}, from.ShownNameOf(leaf));
  }
  bool exists = err == 0;
  if (!exists && component.anyCase) {
    if (const StepFailure failure = platform::ReadNames(walk.names, from); failure.Failed()) {
      return Fail(walk, failure, from.Shown());
    }
    const std::optional<std::string> like =
        platform::FirstNameLike(walk.names, from, component.name);
    if (like && *like != leaf) {
      err = LookAt(from, *like, info);
      if (err != 0 && !MeansNoSuchName(err)) {
        return Fail(walk, {FileStep::Look, err, {}}, from.ShownNameOf(*like));
      }
      exists = err == 0;
      if (exists) leaf = *like;
    }
  }
  if (!Passes(walk, platform::PassageTrusted(walk.names, from, exists ? &info : nullptr))) {
    return false;
  }
  // Reports name the stored name, wherever its links lead.
  if (component.origin != Origin::Target) walk.nameShown = from.ShownNameOf(leaf);
  if (exists && S_ISLNK(info.st_mode) && walk.follow == Follow::Last) {
    Component link = component;
    link.name = leaf;
    link.origin = Origin::Target;
    return FollowLink(walk, std::move(link), walk.nameShown, info);
  }
  walk.lastFound = true;
  walk.found.leaf = std::move(leaf);
  walk.found.info = info;
  walk.found.holds = exists ? HoldsOf(info) : NameHolds::Nothing;
  return true;
}

const FoundDirectory* Found(const NameTable& names, const std::string& start,
                            const std::string& dosPart) {
  for (const FoundDirectory& known : names.foundDirectories) {
    if (known.start == start && known.dosPart == dosPart) return &known;
  }
  return nullptr;
}

Place Borrowed(const FoundDirectory& known) {
  return Place{OwnedDescriptor(),
               HeldDirectory{platform::Fd(known.directory.get()), known.info, known.hostPath}};
}

// Keeps the directory the walk stands in for the rest of the run, and
// stands in it as the table holds it.
void Keep(Walk& walk, std::string start, std::string dosPart) {
  FoundDirectory found;
  found.start = std::move(start);
  found.dosPart = std::move(dosPart);
  found.hostPath = walk.at.held.path;
  found.info = walk.at.held.info;
  found.directory = std::move(walk.at.owned);
  walk.names.foundDirectories.push_back(std::move(found));
  walk.at = Borrowed(walk.names.foundDirectories.back());
}

// Keeps the directory part that the walk found, where it opened it.
void KeepDirectory(Walk& walk) {
  if (!walk.keepDirectory) return;
  walk.keepDirectory = false;
  if (walk.at.owned.IsOpen()) Keep(walk, walk.start, walk.dosPart);
}

// The next component to walk: a link's contents first, else the stored
// name's next. False when none is left.
bool Next(Walk& walk, Component& component) {
  if (!walk.queue.empty()) {
    component = std::move(walk.queue.front());
    walk.queue.pop_front();
    return true;
  }
  if (walk.nextStored >= walk.stored.size()) return false;
  const std::size_t at = walk.nextStored++;
  component = Component(walk.stored[at], Origin::Stored, at);
  component.anyCase = true;
  component.last = at == walk.leafAt;
  return true;
}

// Walks the components, links' contents among them, until none is left or
// one fails.
bool Run(Walk& walk) {
  Component component({}, Origin::Stored, 0);
  while (Next(walk, component)) {
    if (component.endOfLink) {
      walk.at.held.path = std::move(component.shownAfter);
      continue;
    }
    if (component.origin == Origin::Stored && component.stored != walk.storedAt) {
      walk.storedAt = component.stored;
      walk.storedStartLength = walk.at.held.path.size();
      walk.storedStart.reset();
    }
    bool goesOn = false;
    if (component.last) {
      if (component.origin == Origin::Stored) KeepDirectory(walk);
      goesOn = LookAtLast(walk, component);
    } else if (component.name == "..") {
      goesOn = StepUp(walk, component);
    } else if (component.name == ".") {
      goesOn = StepHere(walk);
    } else {
      goesOn = StepDown(walk, component);
    }
    if (!goesOn) return false;
  }
  return true;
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

// Stands in the board directory, opened on its first use and held for the
// rest of the run; reports name it "".
bool EnterBoard(Walk& walk) {
  if (const FoundDirectory* known = Found(walk.names, "", "")) {
    walk.at = Borrowed(*known);
    return true;
  }
  std::optional<Place> board = OpenDirectory(AT_FDCWD, ".");
  if (!board) {
    const int err = errno;
    return Fail(walk, {FileStep::Look, err, {}}, ".");
  }
  walk.at = std::move(*board);
  Keep(walk, "", "");
  return true;
}

// Stands in the directory where the names on a drive begin: the one that
// the drive's variable names, walked from the root as a link's contents
// are, or the root when it is not set. A failure on the way names the
// variable, which is what the operator can change.
bool EnterDrive(Walk& walk, const std::optional<std::string>& mapped, char letter) {
  if (!mapped) return EnterRoot(walk);
  walk.setting = DriveVariable(letter) + "=" + *mapped;
  if (mapped->empty() || mapped->front() != '/') {
    return Fail(walk, {FileStep::Enter, 0, platform::kNotAbsolutePath}, walk.setting);
  }
  if (!EnterRoot(walk)) return false;
  // Reports name the directory as the variable gives it.
  PushContents(walk, Component({}, Origin::Drive, 0), *mapped, *mapped);
  return Run(walk);
}

}  // namespace

FoundName FindName(NameTable& names, const DriveMap& drives, const std::string& dosName,
                   Follow follow) {
  // Where the walk starts, and the key of its directories in the table: a
  // drive with what it maps to, the root, or the board.
  const bool drive = HasDrive(dosName);
  const bool fromRoot = !drive && !dosName.empty() && IsSeparator(dosName[0]);
  const std::optional<std::string> mapped =
      drive ? drives.directory[DriveIndex(dosName[0])] : std::nullopt;
  bool endsInDirectory = false;
  const std::vector<std::string> components = ComponentsOf(dosName, drive ? 2 : 0, endsInDirectory);
  const std::size_t directories = endsInDirectory ? components.size() : components.size() - 1;

  Walk walk(names, components, follow);
  walk.start = drive ? mapped.value_or("/") : fromRoot ? "/" : "";
  // The directories on the way, once found, are taken from the table, by
  // where the walk starts and the names it takes.
  walk.dosPart = endsInDirectory ? dosName : DosDirectoryPart(dosName);
  const FoundDirectory* known = directories > 0 ? Found(names, walk.start, walk.dosPart) : nullptr;
  bool walked = true;
  if (known != nullptr) {
    walk.at = Borrowed(*known);
  } else {
    walked = drive      ? EnterDrive(walk, mapped, dosName[0])
             : fromRoot ? EnterRoot(walk)
                        : EnterBoard(walk);
    if (drive || fromRoot) walk.driveRoot = walk.at.held.info;
    walk.keepDirectory = directories > 0;
  }
  walk.nextStored = known != nullptr ? directories : 0;
  if (!endsInDirectory) walk.leafAt = directories;
  if (walked) walked = Run(walk);
  if (walked) KeepDirectory(walk);

  FoundName& found = walk.found;
  if (!walked) {
    found.path = found.failedName;
    return std::move(found);
  }
  if (!walk.lastFound) {
    found.leaf = ".";
    found.holds = NameHolds::Directory;
    found.info = walk.at.held.info;
  }
  found.path = walk.nameShown.empty() ? walk.at.held.path : walk.nameShown;
  if (found.path.empty()) found.path = ".";
  found.directory = walk.at.held;
  found.kept = std::move(walk.at.owned);
  return std::move(found);
}

std::string DosDirectoryPart(const std::string& dosPrefix) {
  for (std::size_t i = dosPrefix.size(); i > 0; --i) {
    if (IsSeparator(dosPrefix[i - 1])) return dosPrefix.substr(0, i);
  }
  return HasDrive(dosPrefix) ? dosPrefix.substr(0, 2) : std::string();
}

}  // namespace tally::platform
