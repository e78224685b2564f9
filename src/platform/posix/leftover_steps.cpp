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

#include "platform/name_primitives.h"
#include "platform/owned_descriptor.h"
#include "platform/posix/board_state.h"
#include "platform/posix/directory_trust.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/file_place.h"
#include "platform/posix/regular_files.h"

namespace tally::platform {
namespace {

// Failures that mean the file is not ours to judge or remove: gone
// meanwhile, a link, refused to this user (a file it may not write cannot
// be locked), held by the system (a program running, a lease), or a
// special file put at the name since the look (a FIFO with no reader, a
// socket). It stays.
bool LeavesTheFile(int err) {
  return err == ENOENT || err == ELOOP || err == EACCES || err == EPERM || err == ETXTBSY ||
         err == EAGAIN || err == EWOULDBLOCK || err == ENXIO || err == ENODEV;
}

// What became of a name that may be a leftover: removed, left alone, or a
// failure that the run reports.
enum class Removal { Removed, Left, Failed };

// What a failed call on the name means for it: gone already, left alone,
// or a failure.
Removal AfterFailure(int err) {
  if (!LeavesTheFile(err)) return Removal::Failed;
  return err == ENOENT ? Removal::Removed : Removal::Left;
}

// Removes the file when it is a regular file that no one holds locked and
// that this run may take for its own. The name is looked at before
// anything is opened, so that a socket, a FIFO or a device with a
// temporary's name is left alone, unopened; what is opened must be the
// file looked at. It is opened for writing, which the lock between runs
// takes. err is the failure's error value, its step in step.
Removal RemoveIfAbandoned(const NameTable& names, const HeldDirectory& directory,
                          const std::string& name, FileStep& step, int& err) {
  step = FileStep::Look;
  struct stat look {};
  if (fstatat(directory.fd, name.c_str(), &look, AT_SYMLINK_NOFOLLOW) != 0) {
    err = errno;
    return AfterFailure(err);
  }
  if (!S_ISREG(look.st_mode) || !MayRemoveAsLeftover(names, look)) return Removal::Left;
  step = FileStep::Remove;
  OpenedRegular file = OpenRegularFile(directory.fd, name, O_WRONLY | O_NOCTTY);
  if (file.refusal) return Removal::Left;  // a link, a directory or a special file since the look
  if (!file.fd.IsOpen()) {
    err = file.err;
    return AfterFailure(err);
  }
  if (file.info.st_dev != look.st_dev || file.info.st_ino != look.st_ino ||
      !MayRemoveAsLeftover(names, file.info)) {
    return Removal::Left;  // another file came to the name since the look
  }
  err = LockExclusiveNow(Fd(file.fd.get()));
  if (err == EWOULDBLOCK) return Removal::Left;  // its run is still going
  if (err != 0) return Removal::Failed;
  if (unlinkat(directory.fd, name.c_str(), 0) == 0) return Removal::Removed;
  err = errno;
  return AfterFailure(err);
}

}  // namespace

bool ProcessRuns(long processId) {
  // EPERM: it runs, under another user.
  return kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

NamedFailure ListTemporaryNames(Board& board, const FilePlace& directory,
                                std::vector<std::string>& names) {
  NameTable& table = StateOf(board).names;
  if (const StepFailure failure = ReadNames(table, directory.directory); failure.Failed()) {
    return NamedFailure{failure, directory.directory.Shown(), {}};
  }
  names = AllNamesIn(table, directory.directory);
  return {};
}

NamedFailure RemoveLeftover(Board& board, const FilePlace& directory, const std::string& name) {
  NameTable& table = StateOf(board).names;
  FileStep step = FileStep::Look;
  int err = 0;
  switch (RemoveIfAbandoned(table, directory.directory, name, step, err)) {
    case Removal::Removed: DropName(table, directory.directory, name); break;
    case Removal::Left: break;
    case Removal::Failed:
      return NamedFailure{{step, err, {}}, directory.directory.ShownNameOf(name), {}};
  }
  return {};
}

}  // namespace tally::platform
