#include "platform/posix/directory_trust.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_refusals.h"
#include "platform/posix/file_errors.h"

namespace tally::platform {
namespace {

constexpr uid_t kRoot = 0;
constexpr const char* kMountTable = "/proc/self/mountinfo";
// Far beyond any system's table of mounts (some hundred bytes a mount).
constexpr std::size_t kMaxMountTable = std::size_t{16} << 20;

// A directory as the refusal names it: "disp/", "./" for the board.
std::string DirectoryNamed(const HeldDirectory& directory) {
  std::string named = directory.Shown();
  if (named.back() != '/') named += '/';
  return named;
}

// The space-separated fields of a line.
std::vector<std::string_view> FieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// A decimal number of at most nine digits; nothing for anything else.
bool ParseSmall(std::string_view text, unsigned& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

bool IsFuse(std::string_view type) {
  return type == "fuse" || type == "fuseblk" || type.substr(0, 5) == "fuse.";
}

// Whether the mount's own options say that another account mounted it.
bool OptionsOfAnotherAccount(std::string_view type, std::string_view options) {
  bool namesUser = false;
  std::size_t start = 0;
  while (start <= options.size()) {
    std::size_t end = options.find(',', start);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view option = options.substr(start, end - start);
    if (option.substr(0, 8) == "user_id=") {
      namesUser = true;
      if (option != "user_id=0") return true;
    }
    start = end + 1;
  }
  return !namesUser && IsFuse(type);
}

// The table's text, or the error that kept it from being read.
SystemError ReadMountTable(std::string& text) {
  const int fd = OpenRetrying(kMountTable, O_RDONLY);
  if (fd < 0) return errno;
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || text.size() + static_cast<std::size_t>(got) > kMaxMountTable) {
      const int err = got < 0 ? errno : EFBIG;
      CloseDescriptor(fd);
      return err;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  CloseDescriptor(fd);  // only read from: its close has nothing to lose
  return 0;
}

KnownMount* Known(NameTable& names, std::uint64_t device) {
  for (KnownMount& mount : names.mounts) {
    if (mount.device == device) return &mount;
  }
  return nullptr;
}

// The table is read when a device is met that it has not listed yet: once
// for the devices of the mounts there at the start, and again for one
// mounted since. A device that no mount lists (an inner device of a file
// system, such as a subvolume's) is the file system's that holds it.
// Whether the device is on a mount of another account, in onAnother; the
// error of reading the table, if any.
SystemError OnMountOfAnotherAccount(NameTable& names, dev_t device, bool& onAnother) {
  const auto key = static_cast<std::uint64_t>(device);
  if (const KnownMount* known = Known(names, key)) {
    onAnother = known->ofAnotherAccount;
    return 0;
  }
  std::string table;
  if (const SystemError err = ReadMountTable(table); err != 0) return err;
  for (const KnownMount& listed : MountsListed(table)) {
    if (KnownMount* known = Known(names, listed.device)) {
      known->ofAnotherAccount = known->ofAnotherAccount || listed.ofAnotherAccount;
    } else {
      names.mounts.push_back(listed);
    }
  }
  if (const KnownMount* known = Known(names, key)) {
    onAnother = known->ofAnotherAccount;
    return 0;
  }
  names.mounts.push_back(KnownMount{key, false});
  onAnother = false;
  return 0;
}

// A refusal of what the report names shownName.
FailedCheck Untrusted(std::string shownName, std::string_view reason) {
  return FailedCheck{StepFailure{FileStep::Look, 0, reason}, std::move(shownName)};
}

// The check that what lies on device is on no mount of another account.
FailedCheck MountTrusted(NameTable& names, dev_t device, const std::string& shownName) {
  bool onAnother = false;
  if (const SystemError err = OnMountOfAnotherAccount(names, device, onAnother); err != 0) {
    return FailedCheck{StepFailure{FileStep::Look, err, {}}, kMountTable};
  }
  return onAnother ? Untrusted(shownName, kMountedByAnotherAccount) : FailedCheck{};
}

}  // namespace

std::vector<KnownMount> MountsListed(std::string_view mountinfo) {
  std::vector<KnownMount> mounts;
  std::size_t start = 0;
  while (start < mountinfo.size()) {
    std::size_t end = mountinfo.find('\n', start);
    if (end == std::string_view::npos) end = mountinfo.size();
    const std::vector<std::string_view> fields = FieldsOf(mountinfo.substr(start, end - start));
    start = end + 1;
    // id, parent, major:minor, root, mount point, options, optional
    // fields, "-", type, source, the file system's options.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;
    const std::string_view numbers = fields[2];
    const std::size_t colon = numbers.find(':');
    unsigned major = 0, minor = 0;
    if (colon == std::string_view::npos || !ParseSmall(numbers.substr(0, colon), major) ||
        !ParseSmall(numbers.substr(colon + 1), minor)) {
      continue;
    }
    const std::string_view options = dash + 3 < fields.size() ? fields[dash + 3] : "";
    const bool another = OptionsOfAnotherAccount(fields[dash + 1], options);
    const auto device = static_cast<std::uint64_t>(makedev(major, minor));
    bool merged = false;
    for (KnownMount& mount : mounts) {
      if (mount.device == device) {
        mount.ofAnotherAccount = mount.ofAnotherAccount || another;
        merged = true;
      }
    }
    if (!merged) mounts.push_back(KnownMount{device, another});
  }
  return mounts;
}

FailedCheck DirectoryTrusted(NameTable& names, const HeldDirectory& directory) {
  if (names.trust != DirectoryTrust::RootAlone) return {};
  if (directory.info.st_uid != kRoot) {
    return Untrusted(DirectoryNamed(directory), kOwnedByAnotherAccount);
  }
  return MountTrusted(names, directory.info.st_dev, DirectoryNamed(directory));
}

FailedCheck PassageTrusted(NameTable& names, const HeldDirectory& from, const struct stat* next) {
  if (names.trust != DirectoryTrust::RootAlone) return {};
  if (FailedCheck failed = DirectoryTrusted(names, from); failed.Failed()) return failed;
  if ((from.info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
  const bool sticky = (from.info.st_mode & S_ISVTX) != 0;
  const bool rootsAlone =
      next != nullptr && next->st_uid == kRoot && (S_ISDIR(next->st_mode) || next->st_nlink == 1);
  if (sticky && (next == nullptr || rootsAlone)) return {};
  return Untrusted(DirectoryNamed(from), kWritableByOtherAccounts);
}

FailedCheck LinkTrusted(NameTable& names, const std::string& linkPath, const struct stat& link) {
  if (names.trust != DirectoryTrust::RootAlone) return {};
  if (link.st_uid != kRoot) return Untrusted(linkPath, kLinkOfAnotherAccount);
  return MountTrusted(names, link.st_dev, linkPath);
}

bool MayRemoveAsLeftover(const NameTable& names, const struct stat& file) {
  return names.trust != DirectoryTrust::RootAlone || (file.st_uid == kRoot && file.st_nlink == 1);
}

}  // namespace tally::platform
