// The run log's steps on this system (name_primitives.h): a missing file
// made with no name (O_TMPFILE) where the file system allows it and linked
// at its name after its first bytes, else made at its name with O_EXCL; a
// file at the name opened only as a regular file and judged as the lookup
// judges a name; the lock between runs. The order of the steps, and what a
// failure means, are the shared code's (append_file.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/name_primitives.h"
#include "platform/posix/board_state.h"
#include "platform/posix/directory_trust.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/file_place.h"
#include "platform/posix/regular_files.h"
#include "platform/posix/unnamed_files.h"

namespace tally::platform {
namespace {

// Read access too: the end of the file is searched for its Ctrl-Z, and a
// failed write puts the old bytes back. 0666 gets the umask.
constexpr int kAppendFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK;

// A file at the name that the lookup did not see (it appeared after the
// look, or after the link of a new file failed) passes the check that the
// lookup makes of every name it finds: in a run that trusts only root,
// what lies in a directory others may write must be root's alone.
NamedFailure CheckFoundTrusted(Board& board, const FilePlace& place, const struct stat& found) {
  FailedCheck check = PassageTrusted(StateOf(board).names, place.directory, &found);
  return NamedFailure{check.failure, std::move(check.shownName), {}};
}

}  // namespace

StepFailure OpenUnnamed(const FilePlace& place, OwnedDescriptor& file) {
  file = OwnedDescriptor(OpenAtRetrying(place.directory.fd, ".", O_RDWR | O_TMPFILE, 0666));
  if (file.IsOpen()) return {};
  if (const int err = errno; !MeansNoUnnamedFiles(err)) return StepFailure{FileStep::Open, err, {}};
  return {};
}

NamedFailure OpenToAppend(Board& board, const FilePlace& place, const std::string& shownName,
                          OwnedDescriptor& file) {
  OpenedRegular opened = OpenRegularFile(place.directory.fd, place.leaf, kAppendFlags);
  if (opened.refusal) return NamedFailure{{FileStep::Open, 0, *opened.refusal}, shownName, {}};
  if (!opened.fd.IsOpen()) return NamedFailure{{FileStep::Open, opened.err, {}}, shownName, {}};
  file = std::move(opened.fd);
  // The file opened may not be the one looked at: it is checked as the
  // lookup checks a name, before it is locked or written.
  return CheckFoundTrusted(board, place, opened.info);
}

MakeOutcome MakeToAppend(Board& board, const FilePlace& place, const std::string& shownName,
                         OwnedDescriptor& file, NamedFailure& failure) {
  // Only a file this open makes is taken unlooked-at: a name that appeared
  // since the look goes back to the lookup.
  file = OwnedDescriptor(
      OpenAtRetrying(place.directory.fd, place.leaf, kAppendFlags | O_CREAT | O_EXCL, 0666));
  if (!file.IsOpen()) {
    const int err = errno;
    failure = NamedFailure{{FileStep::Open, err, {}}, shownName, {}};
    return err == EEXIST ? MakeOutcome::NameTaken : MakeOutcome::Failed;
  }
  struct stat info {};
  if (fstat(Fd(file.get()), &info) != 0) {
    failure = NamedFailure{{FileStep::Read, errno, {}}, shownName, {}};
    return MakeOutcome::Failed;
  }
  failure = CheckFoundTrusted(board, place, info);
  return failure.Failed() ? MakeOutcome::Failed : MakeOutcome::Made;
}

void RecordMadeName(Board& board, const FilePlace& place) {
  AddName(StateOf(board).names, place.directory, place.leaf);
}

SystemError LockAgainstOtherRuns(SystemHandle file) {
  return LockExclusiveNow(Fd(file));
}

LinkOutcome LinkUnnamed(const FilePlace& place, SystemHandle file, SystemError& err) {
  err = LinkUnnamedFile(Fd(file), place.directory.fd, place.leaf);
  if (err == 0) return LinkOutcome::Linked;
  if (err == ENOENT) return LinkOutcome::NameMissing;
  if (err == EEXIST) return LinkOutcome::NameTaken;
  return LinkOutcome::Failed;
}

SystemError SyncDirectoryOf(const FilePlace& place) {
  return SyncDirectoryAt(place.directory.fd);
}

}  // namespace tally::platform
