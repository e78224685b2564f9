// Files opened for appending (the run log): created when missing, written
// from the first Ctrl-Z of their last 128 bytes or from their end, under an
// advisory lock for as long as they are open. A missing file is made with
// no name where the system allows it and linked at its name once its first
// bytes are written: a run killed before that leaves nothing, not an empty
// file.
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
#include "platform/posix/regular_files.h"
#include "platform/posix/termination_signals.h"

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
      if (platform::IsReadOnly(host.info.st_mode)) return platform::kReadOnlyFile;
      return std::nullopt;
    case NameKind::SymbolicLink: return platform::kSymbolicLinkNotAppended;
    case NameKind::Directory: return platform::kIsDirectory;
    case NameKind::Special: return platform::kNotRegularFile;
  }
  return platform::kNotRegularFile;
}

// What an O_TMPFILE open fails with where there are no unnamed files (see
// replacement_file.cpp).
bool MeansNoUnnamedFiles(int err) {
  return err == EOPNOTSUPP || err == EINVAL || err == EISDIR;
}

}  // namespace

// Whether a name is there to open, or is to be made.
enum class AtTheName { AFile, Nothing };

struct AppendSteps {
  // Opens the file at its name, creating it when missing, locks it and
  // finds where writing starts.
  static void OpenNamed(AppendFile& file, AtTheName found, Location where) {
    // Read access too: the end of the file is searched for its Ctrl-Z, and
    // a failed write puts the old bytes back. 0666 gets the umask.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK;
    if (found == AtTheName::AFile) {
      platform::OpenedRegular opened =
          platform::OpenRegularFile(file.directoryFd_, file.leaf_, flags);
      if (opened.refusal) {
        platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, file.hostPath_,
                               *opened.refusal);
      }
      if (!opened.fd.IsOpen())
        RaiseOpenFailure(OpenedFor::Writing, opened.err, where, file.hostPath_);
      file.fd_ = std::move(opened.fd);
    } else {
      file.fd_ = platform::OwnedDescriptor(
          platform::OpenAtRetrying(file.directoryFd_, file.leaf_, flags | O_CREAT, 0666));
      if (!file.fd_.IsOpen()) RaiseOpenFailure(OpenedFor::Writing, errno, where, file.hostPath_);
    }
    const int fd = file.fd_.get();
    const int lockErr = platform::LockExclusiveNow(fd);
    if (lockErr != 0) RaiseOpenFailure(OpenedFor::Writing, lockErr, where, file.hostPath_);

    const std::int64_t length = CurrentLength(fd, file.hostPath_, where);
    const std::int64_t tailStart = std::max<std::int64_t>(0, length - kEndSearch);
    char tail[kEndSearch];
    const ssize_t got = platform::ReadAllAt(fd, platform::SystemOffset(tailStart), tail,
                                            platform::BufferSize(length - tailStart, where));
    if (got < 0) RaiseReadFailure(errno, where, file.hostPath_);
    const char* begin = tail;
    const char* end = tail + got;
    const char* ctrlZ = std::find(begin, end, kCtrlZ);
    file.writeOffset_ = ctrlZ == end ? length : tailStart + (ctrlZ - begin);
  }

  // Writes the first bytes of a file that has no name yet and links it at
  // its name. False when the system would not link it (no way to link an
  // unnamed file here, or the name appeared meanwhile): the bytes are then
  // appended to the file at the name as to any other.
  static bool AppendUnnamed(AppendFile& file, std::string_view bytes, Location where) {
    const int fd = file.fd_.get();
    int err = platform::WriteAllAt(fd, 0, bytes.data(), bytes.size());
    if (err != 0) RaiseWriteFailure(err, where, file.hostPath_);
    err = linkat(fd, "", file.directoryFd_, file.leaf_.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    if (err == ENOENT) {
      const std::string entry = "/proc/self/fd/" + std::to_string(fd);
      err = linkat(AT_FDCWD, entry.c_str(), file.directoryFd_, file.leaf_.c_str(),
                   AT_SYMLINK_FOLLOW) == 0
                ? 0
                : errno;
    }
    file.unnamed_ = false;
    if (err == ENOENT || err == EEXIST) {
      file.fd_ = platform::OwnedDescriptor();
      OpenNamed(file, err == EEXIST ? AtTheName::AFile : AtTheName::Nothing, where);
      return false;
    }
    if (err != 0) RaiseOpenFailure(OpenedFor::Writing, err, where, file.hostPath_);
    // Held from now on as a file at its name is.
    const int lockErr = platform::LockExclusiveNow(fd);
    if (lockErr != 0) RaiseOpenFailure(OpenedFor::Writing, lockErr, where, file.hostPath_);
    file.writeOffset_ = platform::FileCount(bytes.size(), where);
    return true;
  }
};

AppendFile OpenForAppending(NameTable& names, const std::string& dosName, const DriveMap& drives,
                            Location where) {
  HostPath host = ResolveDosName(names, dosName, drives, where);
  if (!host.directoryFound) RaisePathNotFound(host, where);
  if (const auto refusal = RefusalToAppend(host)) {
    platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path, *refusal);
  }
  AppendFile file;
  file.hostPath_ = host.path;
  file.directoryFd_ = host.directory.fd;
  file.leaf_ = host.leaf;
  file.directory_ = std::move(host.kept);
  if (host.kind == NameKind::Missing) {
    file.fd_ = platform::OwnedDescriptor(
        platform::OpenAtRetrying(file.directoryFd_, ".", O_RDWR | O_TMPFILE, 0666));
    if (file.fd_.IsOpen()) {
      file.unnamed_ = true;
    } else if (const int err = errno; !MeansNoUnnamedFiles(err)) {
      RaiseOpenFailure(OpenedFor::Writing, err, where, host.path);
    } else {
      AppendSteps::OpenNamed(file, AtTheName::Nothing, where);
    }
    platform::AddName(names, host.directory, host.leaf);
    return file;
  }
  AppendSteps::OpenNamed(file, AtTheName::AFile, where);
  return file;
}

void AppendBytes(AppendFile& file, std::string_view bytes, Location where) {
  if (file.unnamed_ && AppendSteps::AppendUnnamed(file, bytes, where)) return;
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
  // A file that never had bytes has no name and goes with its close.
  int err = file.unnamed_ ? 0 : platform::SyncFile(file.fd_.get());
  const int closeErr = file.fd_.Close();
  if (err == 0) err = closeErr;
  if (err != 0) RaiseWriteFailure(err, where, file.hostPath_);
}

}  // namespace tally
