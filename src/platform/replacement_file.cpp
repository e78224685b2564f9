// Files written whole: the new contents go to a temporary file beside the
// old one, which is renamed over it only once everything is on disk. Any
// failure removes the temporary file and leaves the old file as it was.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/dos_path.h"
#include "platform/file_errors.h"
#include "platform/files.h"
#include "platform/temporary_registry.h"
#include "platform/termination_signals.h"

namespace tally {

using platform::MessageForOpenError;
using platform::MessageForWriteError;

namespace {

// Bytes gathered before they are written to the temporary file.
constexpr std::size_t kFlushSize = 65536;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Six characters that make the temporary name unlikely to be taken; a taken
// one is simply tried again with the next.
std::string UniqueSuffix() {
  static std::uint64_t counter = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);  // only a seed: a failure leaves zeros
  std::uint64_t bits =
      static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
      (static_cast<std::uint64_t>(getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ULL);
  static constexpr char kDigits[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kDigits[bits % 62];
    bits /= 62;
  }
  return suffix;
}

// Takes the replacement back: the temporary file goes, the old file stays.
void Abandon(ReplacementFile& file) {
  if (file.fd >= 0) platform::CloseDescriptor(std::exchange(file.fd, -1));
  if (!file.tempPath.empty()) {
    unlink(file.tempPath.c_str());  // a temporary already gone is no matter
    platform::UnregisterTemporaryFile(file.tempPath);
    file.tempPath.clear();
  }
  if (file.lockFd >= 0) platform::CloseDescriptor(std::exchange(file.lockFd, -1));
  file.buffer.clear();
}

[[noreturn]] void AbandonAndRaise(ReplacementFile& file, ErrorMessage message, Location where) {
  Abandon(file);
  RaiseError(message, where);
}

void WriteBuffer(ReplacementFile& file, Location where) {
  const int err = platform::WriteAll(file.fd, file.buffer.data(), file.buffer.size());
  if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where);
  file.buffer.clear();
}

// Holds the existing target locked, so that a second writer of the same
// file is refused rather than mixed in.
void LockTarget(ReplacementFile& file, Location where) {
  file.lockFd = platform::OpenRetrying(file.targetPath, O_RDONLY | O_NONBLOCK);
  if (file.lockFd < 0 && errno == EACCES) {
    file.lockFd = platform::OpenRetrying(file.targetPath, O_WRONLY | O_NONBLOCK);
  }
  if (file.lockFd < 0) AbandonAndRaise(file, MessageForOpenError(errno, false), where);
  const int err = platform::LockExclusiveNow(file.lockFd);
  if (err != 0) AbandonAndRaise(file, MessageForOpenError(err, false), where);
}

void CreateTemporary(ReplacementFile& file, Location where) {
  const std::string prefix = DirectoryOf(file.targetPath) + "/." + LeafOf(file.targetPath) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = prefix + UniqueSuffix() + ".tmp";
    // A signal between the creation and the recording would leave the file.
    const platform::TerminationSignalsHeld held;
    // 0666 gets the umask, as any new file does.
    file.fd = platform::OpenRetrying(candidate, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (file.fd >= 0) {
      if (!platform::RegisterTemporaryFile(candidate)) {
        platform::CloseDescriptor(std::exchange(file.fd, -1));
        unlink(candidate.c_str());
        AbandonAndRaise(file, ErrorMessage::PathFileAccessError, where);
      }
      file.tempPath = candidate;
      return;
    }
    if (errno != EEXIST) AbandonAndRaise(file, MessageForOpenError(errno, false), where);
  }
  AbandonAndRaise(file, ErrorMessage::PathFileAccessError, where);
}

void SyncDirectory(const std::string& directory, Location where) {
  // The new file is already in place; a directory that this user may not
  // open for reading (write and search rights only) cannot be synced, which
  // costs only the durability of the rename through a crash.
  const int fd = platform::OpenRetrying(directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  int err = platform::SyncFile(fd);
  const int closeErr = platform::CloseDescriptor(fd);
  if (err == 0) err = closeErr;
  if (err != 0) RaiseError(MessageForWriteError(err), where);
}

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      lockFd(std::exchange(other.lockFd, -1)),
      tempPath(std::exchange(other.tempPath, {})),
      targetPath(std::exchange(other.targetPath, {})),
      buffer(std::exchange(other.buffer, {})),
      mode(other.mode),
      synced(other.synced) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  std::swap(fd, other.fd);
  std::swap(lockFd, other.lockFd);
  std::swap(tempPath, other.tempPath);
  std::swap(targetPath, other.targetPath);
  std::swap(buffer, other.buffer);
  std::swap(mode, other.mode);
  std::swap(synced, other.synced);
  return *this;
}

ReplacementFile::~ReplacementFile() {
  Abandon(*this);
}

ReplacementFile BeginReplacement(const std::string& dosName, Location where,
                                 Durability durability) {
  const HostPath host = ResolveDosName(dosName);
  if (!host.directoryFound) RaiseError(ErrorMessage::PathNotFound, where);
  ReplacementFile file;
  file.targetPath = host.path;
  file.synced = durability == Durability::Synced;
  if (host.exists) {
    // A link is followed, so that the file it names is replaced, not the link.
    char real[PATH_MAX];
    if (realpath(host.path.c_str(), real) == nullptr) {
      RaiseError(MessageForOpenError(errno, false), where);
    }
    file.targetPath = real;
    struct stat info {};
    if (stat(file.targetPath.c_str(), &info) != 0) {
      RaiseError(MessageForOpenError(errno, false), where);
    }
    if (!S_ISREG(info.st_mode) || platform::IsReadOnly(info.st_mode)) {
      RaiseError(ErrorMessage::PathFileAccessError, where);
    }
    LockTarget(file, where);
    CreateTemporary(file, where);
    file.mode = info.st_mode & 07777;
    if (fchmod(file.fd, file.mode) != 0) AbandonAndRaise(file, MessageForWriteError(errno), where);
  } else {
    CreateTemporary(file, where);
    struct stat info {};
    if (fstat(file.fd, &info) != 0) AbandonAndRaise(file, MessageForWriteError(errno), where);
    file.mode = info.st_mode & 07777;
  }
  return file;
}

void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where) {
  file.buffer.append(bytes);
  if (file.buffer.size() >= kFlushSize) WriteBuffer(file, where);
}

void CommitReplacement(ReplacementFile& file, Location where) {
  WriteBuffer(file, where);
  int err = file.synced ? platform::SyncFile(file.fd) : 0;
  if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where);
  err = platform::CloseDescriptor(std::exchange(file.fd, -1));
  if (err != 0) AbandonAndRaise(file, MessageForWriteError(err), where);
  if (rename(file.tempPath.c_str(), file.targetPath.c_str()) != 0) {
    AbandonAndRaise(file, MessageForOpenError(errno, false), where);
  }
  platform::UnregisterTemporaryFile(file.tempPath);
  file.tempPath.clear();
  // The old file's lock ends with the old file.
  if (file.lockFd >= 0) platform::CloseDescriptor(std::exchange(file.lockFd, -1));
  // The rename is in place; making it last through a crash is all that is left.
  if (file.synced) SyncDirectory(DirectoryOf(file.targetPath), where);
}

}  // namespace tally
