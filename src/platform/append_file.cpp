// Files opened for appending (the run log): created when missing, written
// from the first Ctrl-Z of their last 128 bytes or from their end, under an
// advisory lock for as long as they are open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/file_errors.h"
#include "platform/files.h"
#include "platform/termination_signals.h"

namespace tally {

using platform::MessageForOpenError;
using platform::MessageForReadError;
using platform::MessageForWriteError;

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::int64_t kEndSearch = 128;

[[noreturn]] void CloseAndRaise(AppendFile& file, ErrorMessage message, Location where) {
  platform::CloseDescriptor(std::exchange(file.fd, -1));
  RaiseError(message, where);
}

std::int64_t CurrentLength(const AppendFile& file, Location where) {
  struct stat info {};
  if (fstat(file.fd, &info) != 0) RaiseError(MessageForReadError(errno), where);
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

AppendFile::AppendFile(AppendFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), writeOffset(std::exchange(other.writeOffset, 0)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  std::swap(fd, other.fd);
  std::swap(writeOffset, other.writeOffset);
  return *this;
}

AppendFile::~AppendFile() {
  if (fd >= 0) platform::CloseDescriptor(fd);  // every write was already made whole
}

AppendFile OpenForAppending(const std::string& dosName, Location where) {
  const HostPath host = ResolveDosName(dosName);
  if (!host.directoryFound) RaiseError(ErrorMessage::PathNotFound, where);
  if (host.exists) {
    struct stat info {};
    if (stat(host.path.c_str(), &info) != 0) RaiseError(MessageForOpenError(errno, false), where);
    if (S_ISDIR(info.st_mode) || platform::IsReadOnly(info.st_mode)) {
      RaiseError(ErrorMessage::PathFileAccessError, where);
    }
  }
  AppendFile file;
  // Read access too: the end of the file is searched for its Ctrl-Z, and a
  // failed write puts the old bytes back. 0666 gets the umask.
  file.fd = platform::OpenRetrying(host.path, O_RDWR | O_CREAT, 0666);
  if (file.fd < 0) RaiseError(MessageForOpenError(errno, false), where);
  const int lockErr = platform::LockExclusiveNow(file.fd);
  if (lockErr != 0) CloseAndRaise(file, MessageForOpenError(lockErr, false), where);

  const std::int64_t length = CurrentLength(file, where);
  const std::int64_t tailStart = std::max<std::int64_t>(0, length - kEndSearch);
  char tail[kEndSearch];
  const ssize_t got = platform::ReadAllAt(file.fd, static_cast<off_t>(tailStart), tail,
                                          static_cast<std::size_t>(length - tailStart));
  if (got < 0) CloseAndRaise(file, MessageForReadError(errno), where);
  const char* begin = tail;
  const char* end = tail + got;
  const char* ctrlZ = std::find(begin, end, kCtrlZ);
  file.writeOffset = tailStart + (ctrlZ - begin);
  if (ctrlZ == end) file.writeOffset = length;
  return file;
}

void AppendBytes(AppendFile& file, std::string_view bytes, Location where) {
  // What lies from the write offset to the end (the Ctrl-Z and what follows
  // it): the bytes that a failed write must put back.
  const std::int64_t oldLength = CurrentLength(file, where);
  std::string behind(
      static_cast<std::size_t>(std::max<std::int64_t>(0, oldLength - file.writeOffset)), '\0');
  const ssize_t got = platform::ReadAllAt(file.fd, static_cast<off_t>(file.writeOffset),
                                          behind.data(), behind.size());
  if (got < 0) RaiseError(MessageForReadError(errno), where);
  behind.resize(static_cast<std::size_t>(got));

  const std::int64_t newLength = file.writeOffset + static_cast<std::int64_t>(bytes.size());
  // A signal between the write and the cut would leave the old bytes behind
  // the new line.
  const platform::TerminationSignalsHeld held;
  int err = platform::WriteAllAt(file.fd, static_cast<off_t>(file.writeOffset), bytes.data(),
                                 bytes.size());
  // The file ends with the new bytes: whatever followed the Ctrl-Z goes.
  if (err == 0) err = platform::TruncateFile(file.fd, static_cast<off_t>(newLength));
  if (err != 0) {
    // Put the file back as it was; its old bytes always fitted. Should that
    // fail too, the first failure is still the one reported.
    platform::WriteAllAt(file.fd, static_cast<off_t>(file.writeOffset), behind.data(),
                         behind.size());
    platform::TruncateFile(file.fd, static_cast<off_t>(oldLength));
    RaiseError(MessageForWriteError(err), where);
  }
  file.writeOffset = newLength;
}

void CloseAppend(AppendFile& file, Location where) {
  if (file.fd < 0) return;
  int err = platform::SyncFile(file.fd);
  const int closeErr = platform::CloseDescriptor(std::exchange(file.fd, -1));
  if (err == 0) err = closeErr;
  if (err != 0) RaiseError(MessageForWriteError(err), where);
}

}  // namespace tally
