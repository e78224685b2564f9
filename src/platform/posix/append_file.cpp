// Files opened for appending (the run log): created when missing, written
// from the first Ctrl-Z of their last 128 bytes or from their end, under an
// advisory lock for as long as they are open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/offsets.h"
#include "platform/posix/termination_signals.h"
#include "platform/temporary_names.h"

namespace tally {

using platform::OpenedFor;
using platform::RaiseOpenFailure;
using platform::RaiseReadFailure;
using platform::RaiseWriteFailure;

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::int64_t kEndSearch = 128;

std::int64_t CurrentLength(int fd, const std::string& path, Location where) {
  struct stat info {};
  if (fstat(fd, &info) != 0) RaiseReadFailure(errno, where, path);
  // The name may have become something else since the look (O_NOFOLLOW
  // already refused a link).
  if (!S_ISREG(info.st_mode)) {
    platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, path,
                           platform::kNotRegularFile);
  }
  return platform::LengthOf(info);
}

// Why the name is not appended to, or nothing when it may be. The log is
// written in place: a link at its name would have us write into the file
// it points to, wherever that is, so it is refused like a directory or a
// special file.
std::optional<std::string_view> RefusalToAppend(const HostPath& host) {
  switch (host.kind) {
    case NameKind::Missing: return std::nullopt;
    case NameKind::RegularFile:
      if (platform::IsReadOnly(host.permissions)) return platform::kReadOnlyFile;
      return std::nullopt;
    case NameKind::SymbolicLink: return platform::kSymbolicLinkNotAppended;
    case NameKind::Directory: return platform::kIsDirectory;
    case NameKind::Special: return platform::kNotRegularFile;
  }
  return platform::kNotRegularFile;
}

}  // namespace

AppendFile OpenForAppending(NameTable& names, const std::string& dosName, const DriveMap& drives,
                            Location where) {
  const HostPath host = ResolveDosName(names, dosName, drives, where);
  if (!host.directoryFound) RaisePathNotFound(host, where);
  if (const auto refusal = RefusalToAppend(host)) {
    platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path, *refusal);
  }
  AppendFile file;
  file.hostPath_ = host.path;
  // Read access too: the end of the file is searched for its Ctrl-Z, and a
  // failed write puts the old bytes back. 0666 gets the umask.
  file.fd_ = platform::OwnedDescriptor(
      platform::OpenRetrying(host.path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!file.fd_.IsOpen()) RaiseOpenFailure(OpenedFor::Writing, errno, where, host.path);
  if (host.kind == NameKind::Missing) {
    platform::AddName(names, host.directory, platform::LeafOf(host.path));
  }
  const int fd = file.fd_.get();
  const int lockErr = platform::LockExclusiveNow(fd);
  if (lockErr != 0) RaiseOpenFailure(OpenedFor::Writing, lockErr, where, host.path);

  const std::int64_t length = CurrentLength(fd, host.path, where);
  const std::int64_t tailStart = std::max<std::int64_t>(0, length - kEndSearch);
  char tail[kEndSearch];
  const ssize_t got = platform::ReadAllAt(fd, platform::SystemOffset(tailStart), tail,
                                          platform::BufferSize(length - tailStart, where));
  if (got < 0) RaiseReadFailure(errno, where, host.path);
  const char* begin = tail;
  const char* end = tail + got;
  const char* ctrlZ = std::find(begin, end, kCtrlZ);
  file.writeOffset_ = ctrlZ == end ? length : tailStart + (ctrlZ - begin);
  return file;
}

void AppendBytes(AppendFile& file, std::string_view bytes, Location where) {
  const int fd = file.fd_.get();
  // What lies from the write offset to the end (the Ctrl-Z and what follows
  // it): the bytes that a failed write must put back.
  const std::int64_t oldLength = CurrentLength(fd, file.hostPath_, where);
  std::string behind(
      platform::BufferSize(std::max<std::int64_t>(0, oldLength - file.writeOffset_), where), '\0');
  const ssize_t got = platform::ReadAllAt(fd, platform::SystemOffset(file.writeOffset_),
                                          behind.data(), behind.size());
  if (got < 0) RaiseReadFailure(errno, where, file.hostPath_);
  behind.resize(static_cast<std::size_t>(got));

  const std::int64_t newLength = file.writeOffset_ + platform::FileCount(bytes.size(), where);
  // A signal between the write and the cut would leave the old bytes behind
  // the new line.
  const platform::TerminationSignalsHeld held;
  const off_t writeAt = platform::SystemOffset(file.writeOffset_);
  int err = platform::WriteAllAt(fd, writeAt, bytes.data(), bytes.size());
  // The file ends with the new bytes: whatever followed the Ctrl-Z goes.
  if (err == 0) err = platform::TruncateFile(fd, platform::SystemOffset(newLength));
  if (err != 0) {
    // Put the file back as it was; its old bytes always fitted. Should that
    // fail too, the first failure is still the one reported.
    platform::WriteAllAt(fd, writeAt, behind.data(), behind.size());
    platform::TruncateFile(fd, platform::SystemOffset(oldLength));
    RaiseWriteFailure(err, where, file.hostPath_);
  }
  file.writeOffset_ = newLength;
}

void CloseAppend(AppendFile& file, Location where) {
  if (!file.fd_.IsOpen()) return;
  int err = platform::SyncFile(file.fd_.get());
  const int closeErr = file.fd_.Close();
  if (err == 0) err = closeErr;
  if (err != 0) RaiseWriteFailure(err, where, file.hostPath_);
}

}  // namespace tally
