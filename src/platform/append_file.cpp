// Files opened for appending (the run log): created when missing, written
// from the first Ctrl-Z of their last 128 bytes or from their end, under an
// advisory lock for as long as they are open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/dos_path.h"
#include "platform/file_errors.h"
#include "platform/files.h"
#include "platform/temporary_names.h"
#include "platform/termination_signals.h"

namespace tally {

using platform::MessageForOpenError;
using platform::MessageForReadError;
using platform::MessageForWriteError;

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::int64_t kEndSearch = 128;

std::int64_t CurrentLength(int fd, Location where) {
  struct stat info {};
  if (fstat(fd, &info) != 0) RaiseError(MessageForReadError(errno), where);
  // The name may have become something else since the look (O_NOFOLLOW
  // already refused a link).
  if (!S_ISREG(info.st_mode)) RaiseError(ErrorMessage::PathFileAccessError, where);
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

AppendFile OpenForAppending(NameTable& names, const std::string& dosName, Location where) {
  const HostPath host = ResolveDosName(names, dosName, where);
  if (!host.directoryFound) RaiseError(ErrorMessage::PathNotFound, where);
  // The log is written in place: a link at its name would have us write
  // into the file it points to, wherever that is, so it is refused like a
  // directory or a special file.
  const bool refused = host.kind == NameKind::RegularFile ? platform::IsReadOnly(host.permissions)
                                                          : host.kind != NameKind::Missing;
  if (refused) RaiseError(ErrorMessage::PathFileAccessError, where);
  AppendFile file;
  // Read access too: the end of the file is searched for its Ctrl-Z, and a
  // failed write puts the old bytes back. 0666 gets the umask.
  file.fd_ = platform::OwnedDescriptor(
      platform::OpenRetrying(host.path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!file.fd_.IsOpen()) RaiseError(MessageForOpenError(errno, false), where);
  if (host.kind == NameKind::Missing) {
    platform::AddName(names, host.directory, platform::LeafOf(host.path));
  }
  const int fd = file.fd_.get();
  const int lockErr = platform::LockExclusiveNow(fd);
  if (lockErr != 0) RaiseError(MessageForOpenError(lockErr, false), where);

  const std::int64_t length = CurrentLength(fd, where);
  const std::int64_t tailStart = std::max<std::int64_t>(0, length - kEndSearch);
  char tail[kEndSearch];
  const ssize_t got = platform::ReadAllAt(fd, static_cast<off_t>(tailStart), tail,
                                          static_cast<std::size_t>(length - tailStart));
  if (got < 0) RaiseError(MessageForReadError(errno), where);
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
  const std::int64_t oldLength = CurrentLength(fd, where);
  std::string behind(
      static_cast<std::size_t>(std::max<std::int64_t>(0, oldLength - file.writeOffset_)), '\0');
  const ssize_t got =
      platform::ReadAllAt(fd, static_cast<off_t>(file.writeOffset_), behind.data(), behind.size());
  if (got < 0) RaiseError(MessageForReadError(errno), where);
  behind.resize(static_cast<std::size_t>(got));

  const std::int64_t newLength = file.writeOffset_ + static_cast<std::int64_t>(bytes.size());
  // A signal between the write and the cut would leave the old bytes behind
  // the new line.
  const platform::TerminationSignalsHeld held;
  int err =
      platform::WriteAllAt(fd, static_cast<off_t>(file.writeOffset_), bytes.data(), bytes.size());
  // The file ends with the new bytes: whatever followed the Ctrl-Z goes.
  if (err == 0) err = platform::TruncateFile(fd, static_cast<off_t>(newLength));
  if (err != 0) {
    // Put the file back as it was; its old bytes always fitted. Should that
    // fail too, the first failure is still the one reported.
    platform::WriteAllAt(fd, static_cast<off_t>(file.writeOffset_), behind.data(), behind.size());
    platform::TruncateFile(fd, static_cast<off_t>(oldLength));
    RaiseError(MessageForWriteError(err), where);
  }
  file.writeOffset_ = newLength;
}

void CloseAppend(AppendFile& file, Location where) {
  if (!file.fd_.IsOpen()) return;
  int err = platform::SyncFile(file.fd_.get());
  const int closeErr = file.fd_.Close();
  if (err == 0) err = closeErr;
  if (err != 0) RaiseError(MessageForWriteError(err), where);
}

}  // namespace tally
