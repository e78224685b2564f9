/*
 * Decides from owner and mode bits whether a run may pass through a directory, follow a link or
 * remove a leftover. Each check lets the run go on at once unless the table's trust is RootAlone;
 * the first two otherwise raise a refusal, while the last just answers.
 */
#include "platform/posix/directory_trust.h"

#include "platform/file_refusals.h"
#include "platform/posix/file_errors.h"

namespace tally::platform {
namespace {

constexpr uid_t kRoot = 0;

// A directory as the refusal names it: "disp/", "./" for the board.
std::string DirectoryNamed(const HeldDirectory& directory) {
  std::string named = directory.path.empty() ? "." : directory.path;
  if (named.back() != '/') named += '/';
  return named;
}

}  // namespace

void CheckPassageTrusted(const NameTable& names, const HeldDirectory& from, const struct stat* next,
                         Location where) {
  if (names.trust != DirectoryTrust::RootAlone) return;
  // Checked before the mode, since an owner can change the mode at will.
  if (from.info.st_uid != kRoot) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, DirectoryNamed(from),
                 kOwnedByAnotherAccount);
  }
  if ((from.info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return;
  const bool sticky = (from.info.st_mode & S_ISVTX) != 0;
  // With mode 1777, a name owned by user 1000 is refused, while root's own or a missing one
  // passes.
  if (sticky && (next == nullptr || next->st_uid == kRoot)) return;
  RaiseRefusal(ErrorMessage::PathFileAccessError, where, DirectoryNamed(from),
               kWritableByOtherAccounts);
}

void CheckLinkTrusted(const NameTable& names, const std::string& linkPath, const struct stat& link,
                      Location where) {
  if (names.trust != DirectoryTrust::RootAlone || link.st_uid == kRoot) return;
  RaiseRefusal(ErrorMessage::PathFileAccessError, where, linkPath, kLinkOfAnotherAccount);
}

bool MayRemoveAsLeftover(const NameTable& names, const struct stat& file) {
  return names.trust != DirectoryTrust::RootAlone || file.st_uid == kRoot;
}

}  // namespace tally::platform
