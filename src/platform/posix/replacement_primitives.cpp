// The calls beneath a replacement of a whole file on this system
// (replacement_primitives.h). Each gives back what it met; the shared
// sequence decides what that means and reports it.
//
// A name that does not exist yet gets a file with no name at all (O_TMPFILE)
// that is linked at the name once complete: a creation and a link instead of
// a creation, a rename and two directory entries, and nothing that a killed
// run could leave behind.
//
// Every name is made, renamed and removed in the directory that the run
// holds open, never through a path. The rename replaces the name: a
// symbolic link there gives way to the new file, and what it points to is
// neither read nor changed. An old regular file is held open and locked
// while it is replaced, and lends the new one its owner, group and mode.
#include "platform/replacement_primitives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_primitives.h"
#include "platform/posix/board_state.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/termination_signals.h"
#include "platform/posix/unnamed_files.h"
#include "platform/temporary_names.h"

namespace tally {

using platform::Creation;
using platform::LinkRefusal;
using platform::ReplacementPrimitives;

using platform::FileStep;
using platform::NameHolds;
using platform::OwnedDescriptor;
using platform::StepFailure;
using platform::SystemError;

// Where the name lies: the directory that the run's table of names holds,
// or that the replacement holds itself (kept); and what the look at the
// name found there: what it holds and what an old file lends a new one.
struct ReplacementFile::SystemPart {
  platform::HeldDirectory directory;
  OwnedDescriptor kept;
  NameHolds holds = NameHolds::Nothing;
  mode_t oldMode = 0;
  uid_t oldUser = 0;
  gid_t oldGroup = 0;
};

void ReplacementFile::SystemPartDeleter::operator()(SystemPart* part) const {
  delete part;
}

namespace {

// fchown refusing what this user may not give: another owner (EPERM), or
// an owner or group unknown in this user namespace (EINVAL).
bool IsRefusal(int err) {
  return err == EPERM || err == EINVAL;
}

// The flags of the open of the old file: for writing, which the lock
// needs (a reader who may only read the file cannot hold a run off); never
// following a link, never waiting (a FIFO, a file locked in a way that
// blocks opens).
constexpr int kOldFileFlags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW;

}  // namespace

StepFailure ReplacementPrimitives::FindTarget(ReplacementFile& file, Board& board,
                                              const std::string& dosName, NameHolds& holds) {
  BoardState& state = StateOf(board);
  FoundName host = FindName(state.names, state.drives, dosName, Follow::NotLast);
  if (host.failure.Failed()) {
    file.shown_.file = host.failedName;
    return host.failure;
  }
  file.shown_.file = host.path;
  file.shown_.directory = platform::DirectoryOf(host.path);
  file.targetLeaf_ = host.leaf;
  auto part = std::unique_ptr<ReplacementFile::SystemPart, ReplacementFile::SystemPartDeleter>(
      new ReplacementFile::SystemPart);
  part->directory = host.directory;
  part->kept = std::move(host.kept);
  part->holds = host.holds;
  part->oldMode = host.info.st_mode;
  part->oldUser = host.info.st_uid;
  part->oldGroup = host.info.st_gid;
  file.system_ = std::move(part);
  holds = host.holds;
  return {};
}

// An old regular file is opened and held locked, so that a second writer
// of the same file is refused rather than mixed in. The look already made
// showed a regular file that may be written; the open follows no link
// that appeared since, and a directory put there fails it (no other
// account can put anything else there: see regular_files.h). A name not
// there yet is counted as there from now on: a later look for it under
// another case is to find it, as it will be once committed.
StepFailure ReplacementPrimitives::HoldName(ReplacementFile& file, NameHolds holds) {
  ReplacementFile::SystemPart& part = *file.system_;
  if (holds == NameHolds::Nothing) {
    platform::AddName(StateOf(*file.board_).names, part.directory, file.targetLeaf_);
    return {};
  }
  if (holds != NameHolds::WritableFile) return {};
  file.hold_ =
      OwnedDescriptor(platform::OpenAtRetrying(part.directory.fd, file.targetLeaf_, kOldFileFlags));
  if (!file.hold_.IsOpen()) {
    const int err = errno;
    if (err == ELOOP) return {FileStep::Open, 0, platform::kNotRegularFile};
    if (err == EISDIR) return {FileStep::Open, 0, platform::kIsDirectory};
    return {FileStep::Open, err, {}};
  }
  // Root opens a file that no one may write; it is refused all the same.
  if (platform::IsReadOnly(part.oldMode)) {
    return {FileStep::Open, 0, platform::kReadOnlyFile};
  }
  const int err = platform::LockExclusiveNow(platform::Fd(file.hold_.get()));
  if (err != 0) return {FileStep::Lock, err, {}};
  return {};
}

Creation ReplacementPrimitives::CreateUnnamed(ReplacementFile& file) {
  // 0666 gets the umask, as any new file does. Open for reading too, so
  // that its bytes can be read back should the system not name it.
  OwnedDescriptor created(
      platform::OpenAtRetrying(file.system_->directory.fd, ".", O_RDWR | O_TMPFILE, 0666));
  if (!created.IsOpen()) {
    const int err = errno;
    if (platform::MeansNoUnnamedFiles(err)) return {};
    return {false, {FileStep::Create, err, {}}};
  }
  file.temporary_ = std::move(created);
  return {true, {}};
}

// Recorded for the signal handler and held locked until it has its final
// name: the lock and the process id in its name tell a later run that it
// is not a leftover.
Creation ReplacementPrimitives::CreateNamed(ReplacementFile& file, const std::string& leaf) {
  const int directoryFd = file.system_->directory.fd;
  // 0666 gets the umask, as any new file does. O_EXCL never follows a link:
  // a name already taken, by anything, is tried again.
  OwnedDescriptor created(
      platform::OpenAtRetrying(directoryFd, leaf, O_WRONLY | O_CREAT | O_EXCL, 0666));
  if (!created.IsOpen()) {
    const int err = errno;
    if (err == EEXIST) return {};
    return {false, {FileStep::Create, err, {}}};
  }
  if (!platform::RegisterTemporaryFile(directoryFd, leaf)) {
    created = OwnedDescriptor();
    unlinkat(directoryFd, leaf.c_str(), 0);
    return {false, {FileStep::Create, 0, platform::kTemporaryNotRecorded}};
  }
  file.temporary_ = std::move(created);
  file.temporaryLeaf_ = leaf;
  const int err = platform::LockExclusiveNow(platform::Fd(file.temporary_.get()));
  if (err != 0) return {true, {FileStep::Lock, err, {}}};
  return {true, {}};
}

// The old file's owner and group where the system lets this user give
// them (root always; another user only its own groups), else this user's
// own; then the old file's mode. A set-user-ID or set-group-ID bit goes
// only with the owner or group it belongs to. What the new file already
// has (the usual case: the same owner, the mode the umask gives) is left
// as it is. A link, or a name that held nothing, lends nothing: the new
// file has the mode and owner of a new file.
StepFailure ReplacementPrimitives::KeepAttributes(ReplacementFile& file) {
  const ReplacementFile::SystemPart& part = *file.system_;
  if (part.holds != NameHolds::WritableFile) return {};
  const int fd = platform::Fd(file.temporary_.get());
  struct stat now {};
  if (fstat(fd, &now) != 0) return {FileStep::Look, errno, {}};
  mode_t mode = part.oldMode & 07777;
  const bool sameOwner = now.st_uid == part.oldUser && now.st_gid == part.oldGroup;
  if (!sameOwner && fchown(fd, part.oldUser, part.oldGroup) == 0) {
    // Both given, as root gives them: the new file has them now.
    now.st_uid = part.oldUser;
    now.st_gid = part.oldGroup;
  } else if (!sameOwner) {
    if (const int err = errno; !IsRefusal(err)) return {FileStep::Write, err, {}};
    if (fchown(fd, static_cast<uid_t>(-1), part.oldGroup) != 0) {
      if (const int err = errno; !IsRefusal(err)) return {FileStep::Write, err, {}};
    }
    if (fstat(fd, &now) != 0) return {FileStep::Look, errno, {}};
    if (now.st_uid != part.oldUser) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != part.oldGroup) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  // A new file has no set-ID bits, so an owner given above left its mode.
  if ((now.st_mode & 07777) != mode && fchmod(fd, mode) != 0) return {FileStep::Write, errno, {}};
  return {};
}

// The unnamed temporary by a link, which is refused where the name
// appeared since the look or where there is no way to link one here; the
// named one by a rename, whose record for the signal handler then goes.
StepFailure ReplacementPrimitives::NameTemporary(ReplacementFile& file, LinkRefusal& refusal) {
  refusal = LinkRefusal::None;
  const int directoryFd = file.system_->directory.fd;
  if (file.temporaryLeaf_.empty()) {
    const int err = platform::LinkUnnamedFile(platform::Fd(file.temporary_.get()), directoryFd,
                                              file.targetLeaf_);
    if (err == EEXIST) refusal = LinkRefusal::NameTaken;
    if (err == ENOENT) refusal = LinkRefusal::NoWayToLink;
    if (refusal != LinkRefusal::None || err == 0) return {};
    return {FileStep::Link, err, {}};
  }
  if (renameat(directoryFd, file.temporaryLeaf_.c_str(), directoryFd, file.targetLeaf_.c_str()) !=
      0) {
    return {FileStep::Rename, errno, {}};
  }
  platform::UnregisterTemporaryFile(directoryFd, file.temporaryLeaf_);
  return {};
}

StepFailure ReplacementPrimitives::ReadBack(ReplacementFile& file, std::string& bytes) {
  std::int64_t length = 0;
  std::size_t count = 0;
  SystemError err = platform::SizeOf(file.temporary_.get(), length);
  if (err == 0) {
    bytes.resize(static_cast<std::size_t>(length));
    err = platform::ReadAllAt(file.temporary_.get(), 0, bytes.data(), bytes.size(), count);
  }
  if (err == 0 && count != bytes.size()) err = EIO;
  if (err != 0) return {FileStep::Read, err, {}};
  return {};
}

// A temporary already gone is no matter.
void ReplacementPrimitives::RemoveTemporary(ReplacementFile& file) {
  if (file.temporaryLeaf_.empty() || file.system_ == nullptr) return;
  const int directoryFd = file.system_->directory.fd;
  unlinkat(directoryFd, file.temporaryLeaf_.c_str(), 0);
  platform::UnregisterTemporaryFile(directoryFd, file.temporaryLeaf_);
}

void ReplacementPrimitives::RemoveName(ReplacementFile& file) {
  unlinkat(file.system_->directory.fd, file.targetLeaf_.c_str(), 0);
}

void ReplacementPrimitives::LetGoOfHold(ReplacementFile& file) {
  file.hold_ = OwnedDescriptor();
}

SystemError ReplacementPrimitives::SyncDirectoryOf(const ReplacementFile& file) {
  return platform::SyncDirectoryAt(file.system_->directory.fd);
}

bool ReplacementPrimitives::InOneDirectory(const ReplacementFile& one,
                                           const ReplacementFile& other) {
  return one.system_->directory.fd == other.system_->directory.fd;
}

int ReplacementPrimitives::MakerId() {
  // Asked once: the run never forks.
  static const int id = static_cast<int>(getpid());
  return id;
}

}  // namespace tally
