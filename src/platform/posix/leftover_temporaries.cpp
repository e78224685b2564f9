// The temporary files that killed runs left behind: a run removes them
// from a directory before it replaces files there. A temporary is a
// leftover only when three things hold: its name has the shape that this
// program gives its temporaries, the process whose id the name carries no
// longer runs, and no one holds the file locked (every run holds its
// temporaries locked until it has renamed them; the lock also covers a run
// whose process id this one cannot see, in another PID namespace, and the
// process id a run that died may have left to an unrelated process). A
// process id that has since been given to another process keeps the
// leftover until that process ends too: when in doubt, a file stays.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/owned_descriptor.h"
#include "platform/posix/board_state.h"
#include "platform/posix/directory_trust.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/regular_files.h"
#include "platform/temporary_names.h"

namespace tally {
namespace {

using platform::OwnedDescriptor;

bool ProcessRuns(long processId) {
  // EPERM: it runs, under another user.
  return kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

// Failures that mean the file is not ours to judge or remove: gone
// meanwhile, a link, refused to this user (a file it may not write cannot
// be locked), held by the system (a program running, a lease), or a
// special file put at the name since the look (a FIFO with no reader, a
// socket). It stays.
bool LeavesTheFile(int err) {
  return err == ENOENT || err == ELOOP || err == EACCES || err == EPERM || err == ETXTBSY ||
         err == EAGAIN || err == EWOULDBLOCK || err == ENXIO || err == ENODEV;
}

// The names in the directory that may be leftovers: the shape of a
// temporary, its maker gone.
std::vector<std::string> CandidatesIn(const NameTable& names,
                                      const platform::HeldDirectory& directory) {
  std::vector<std::string> found;
  for (const std::string& name : platform::AllNamesIn(names, directory)) {
    const long maker = platform::MakerOfTemporary(name);
    if (maker != 0 && !ProcessRuns(maker)) found.push_back(name);
  }
  return found;
}

// Removes the file when it is a regular file that no one holds locked and
// that this run may take for its own. True when it is gone. The name is
// looked at before anything is opened, so that a socket, a FIFO or a
// device with a temporary's name is left alone, unopened; what is opened
// must be the file looked at. It is opened for writing, which the lock
// between runs takes.
bool RemoveIfAbandoned(const NameTable& names, const platform::HeldDirectory& directory,
                       const std::string& name, Location where) {
  const std::string path = (directory.path.empty() ? "" : directory.path + "/") + name;
  struct stat look {};
  if (fstatat(directory.fd, name.c_str(), &look, AT_SYMLINK_NOFOLLOW) != 0) {
    const int err = errno;
    if (LeavesTheFile(err)) return err == ENOENT;
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, path, err);
  }
  if (!S_ISREG(look.st_mode) || !platform::MayRemoveAsLeftover(names, look)) return false;
  platform::OpenedRegular file = platform::OpenRegularFile(directory.fd, name, O_WRONLY | O_NOCTTY);
  if (file.refusal) return false;  // a link, a directory or a special file since the look
  if (!file.fd.IsOpen()) {
    if (LeavesTheFile(file.err)) return file.err == ENOENT;
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, path, file.err);
  }
  if (file.info.st_dev != look.st_dev || file.info.st_ino != look.st_ino ||
      !platform::MayRemoveAsLeftover(names, file.info)) {
    return false;  // another file came to the name since the look
  }
  const int lockErr = platform::LockExclusiveNow(platform::Fd(file.fd.get()));
  if (lockErr == EWOULDBLOCK) return false;  // its run is still going
  if (lockErr != 0) {
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, path, lockErr);
  }
  if (unlinkat(directory.fd, name.c_str(), 0) == 0) return true;
  const int err = errno;
  if (!LeavesTheFile(err)) {
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where, path, err);
  }
  return err == ENOENT;
}

}  // namespace

void RemoveLeftoverTemporaries(Board& board, const std::string& dosPrefix, Location where) {
  NameTable& names = StateOf(board).names;
  const DriveMap& drives = StateOf(board).drives;
  const FoundName host = FindName(names, drives, DosDirectoryPart(dosPrefix), Follow::NotLast);
  // A directory that is missing has nothing to sweep.
  if (host.failure.Failed() && host.failure.step != platform::FileStep::Enter) {
    platform::RaiseStepFailure(host.failure, platform::FilePurpose::Writing, where,
                               host.failedName);
  }
  if (host.failure.Failed() || host.holds != platform::NameHolds::Directory) return;
  if (const platform::StepFailure failure = platform::ReadNames(names, host.directory);
      failure.Failed()) {
    platform::RaiseStepFailure(failure, platform::FilePurpose::Writing, where,
                               host.directory.path.empty() ? "." : host.directory.path);
  }
  for (const std::string& name : CandidatesIn(names, host.directory)) {
    if (RemoveIfAbandoned(names, host.directory, name, where)) {
      platform::DropName(names, host.directory, name);
    }
  }
}

}  // namespace tally
