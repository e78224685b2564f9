// The start of every run that touches the board: the board directory
// opened, and what a run started by root may do in it. In a board of
// another account root becomes that account for good before any file is
// opened, so that a settings file, a link or a directory the account put
// there can lead the run nowhere the account could not go itself. In
// root's own board the run stays root and goes only through what root
// alone can change, the directories above the board included.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/name_primitives.h"
#include "platform/posix/board_state.h"
#include "platform/posix/directory_trust.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/name_table.h"

namespace tally::platform {
namespace {

// The identity a run takes: the account's user, its group and its
// supplementary groups.
struct Account {
  uid_t user;
  gid_t group;
  std::vector<gid_t> groups;
};

// A failure to take the board's account: reports name the board
// directory and the user, with the system's reason.
NamedFailure IdentityFailure(uid_t user, int err) {
  return NamedFailure{{FileStep::Open, err, {}},
                      ".",
                      "cannot run as the board's account (user " + std::to_string(user) + ")"};
}

// The group of an account with no entry in the user database: the
// system's overflow group, which owns nothing, never the board
// directory's group, which the account need not belong to (a directory
// that "chown 4444" left still has root's group, or any other).
NamedFailure OverflowGroup(uid_t user, gid_t& overflow) {
  constexpr const char* kOverflowGroup = "/proc/sys/kernel/overflowgid";
  const int fd = OpenRetrying(kOverflowGroup, O_RDONLY);
  if (fd < 0) return IdentityFailure(user, errno);
  char text[32];
  ssize_t got = 0;
  while ((got = read(fd, text, sizeof text)) < 0 && errno == EINTR) {
  }
  const int err = errno;
  CloseDescriptor(fd);  // only read from: its close has nothing to lose
  if (got < 0) return IdentityFailure(user, err);
  unsigned long group = 0;
  ssize_t digits = 0;
  while (digits < got && text[digits] >= '0' && text[digits] <= '9' && digits < 10) {
    group = group * 10 + static_cast<unsigned long>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || group > 0xFFFFFFFEUL) return IdentityFailure(user, EINVAL);
  overflow = static_cast<gid_t>(group);
  return {};
}

// The account that owns the board: its groups from the user database where
// it has an entry there; else its user alone, with no supplementary groups
// and the overflow group.
NamedFailure AccountOf(const struct stat& board, Account& account) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int err = 0;
  while ((err = getpwuid_r(board.st_uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1U << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (err != 0) return IdentityFailure(board.st_uid, err);
  if (found == nullptr) {
    account = Account{board.st_uid, 0, {}};
    return OverflowGroup(board.st_uid, account.group);
  }
  std::vector<gid_t> groups(32);
  for (;;) {
    int count = static_cast<int>(groups.size());
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      break;
    }
    if (static_cast<std::size_t>(count) <= groups.size())
      groups.resize(groups.size() * 2);
    else
      groups.resize(static_cast<std::size_t>(count));
    if (groups.size() > 65536) return IdentityFailure(board.st_uid, E2BIG);
  }
  account = Account{board.st_uid, entry.pw_gid, groups};
  return {};
}

// Takes the account's identity: groups first, while root may still set
// them, then the user, real, effective and saved alike, so that nothing of
// root is left to come back to.
NamedFailure BecomeAccount(const Account& account) {
  if (setgroups(account.groups.size(), account.groups.data()) != 0 ||
      setresgid(account.group, account.group, account.group) != 0 ||
      setresuid(account.user, account.user, account.user) != 0) {
    return IdentityFailure(account.user, errno);
  }
  uid_t real = 0, effective = 0, saved = 0;
  gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
  if (getresuid(&real, &effective, &saved) != 0 ||
      getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0) {
    return IdentityFailure(account.user, errno);
  }
  if (real != account.user || effective != account.user || saved != account.user ||
      realGroup != account.group || effectiveGroup != account.group ||
      savedGroup != account.group) {
    return IdentityFailure(account.user, EPERM);
  }
  return {};
}

// Root's own board, and the directories above it, must be root's and
// closed to others too: reports name those above by the way up ("../",
// "../../").
FailedCheck RootsBoardTrusted(NameTable& names, const HeldDirectory& board) {
  if (FailedCheck check = DirectoryTrusted(names, board); check.Failed()) {
    return check;
  }
  OwnedDescriptor childFd;  // the directory child names, once above the board
  HeldDirectory child = board;
  std::string up;
  for (;;) {
    up += "../";
    OwnedDescriptor parentFd(OpenAtRetrying(child.fd, "..", O_PATH | O_DIRECTORY));
    HeldDirectory parent;
    if (!parentFd.IsOpen() || fstat(Fd(parentFd.get()), &parent.info) != 0) {
      return FailedCheck{{FileStep::Look, errno, {}}, up};
    }
    if (parent.info.st_dev == child.info.st_dev && parent.info.st_ino == child.info.st_ino) {
      return {};  // the root is its own parent
    }
    parent.fd = Fd(parentFd.get());
    parent.path = up;
    if (FailedCheck check = PassageTrusted(names, parent, &child.info); check.Failed()) {
      return check;
    }
    childFd = std::move(parentFd);
    child = parent;
  }
}

}  // namespace

NamedFailure HoldBoard(Board& board) {
  NameTable& names = StateOf(board).names;
  StateOf(board).drives = ReadDriveMap();
  // The empty name is the board directory, which the table holds from now on.
  const FoundName found = FindName(names, kNoDriveMapping, "", Follow::NotLast);
  FailedCheck failed{found.failure, found.failedName};
  const HeldDirectory& held = found.directory;
  const bool rootsBoard = !failed.Failed() && geteuid() == 0 && held.info.st_uid == 0;
  if (rootsBoard) {
    names.trust = DirectoryTrust::RootAlone;
    failed = RootsBoardTrusted(names, held);
  }
  if (failed.Failed()) return NamedFailure{failed.failure, std::move(failed.shownName), {}};
  if (rootsBoard || geteuid() != 0) return {};
  Account account;
  if (NamedFailure failure = AccountOf(held.info, account); failure.Failed()) return failure;
  return BecomeAccount(account);
}

}  // namespace tally::platform
