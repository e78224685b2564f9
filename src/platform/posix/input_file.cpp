// Files opened for reading: records at an offset, the whole contents, the
// length as the file was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/offsets.h"

namespace tally {

using platform::OpenedFor;
using platform::RaiseOpenFailure;
using platform::RaiseReadFailure;
using platform::RaiseRefusal;

namespace {

// Anything but a regular file is refused before it is opened, so that no
// run waits on a FIFO or wakes a device: the reason, or nothing when the
// open may go ahead. A link is judged by the file it names; one that names
// nothing is left to the open to report.
std::optional<std::string_view> RefusalBeforeOpening(const HostPath& host) {
  switch (host.kind) {
    case NameKind::Missing:
    case NameKind::RegularFile: return std::nullopt;
    case NameKind::SymbolicLink: {
      struct stat info {};
      if (stat(host.path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
      return S_ISDIR(info.st_mode) ? platform::kIsDirectory : platform::kNotRegularFile;
    }
    case NameKind::Directory: return platform::kIsDirectory;
    case NameKind::Special: return platform::kNotRegularFile;
  }
  return platform::kNotRegularFile;
}

}  // namespace

InputFile OpenForReading(NameTable& names, const std::string& dosName, const DriveMap& drives,
                         Location where) {
  const HostPath host = ResolveDosName(names, dosName, drives, where);
  if (!host.directoryFound) RaisePathNotFound(host, where);
  if (const auto refusal = RefusalBeforeOpening(host)) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path, *refusal);
  }
  InputFile file;
  file.hostPath_ = host.path;
  // Without blocking, should the name have become a FIFO since the look.
  file.fd_ = platform::OwnedDescriptor(platform::OpenRetrying(host.path, O_RDONLY | O_NONBLOCK));
  if (!file.fd_.IsOpen()) RaiseOpenFailure(OpenedFor::Reading, errno, where, host.path);
  struct stat info {};
  if (fstat(file.fd_.get(), &info) != 0) RaiseReadFailure(errno, where, host.path);
  if (!S_ISREG(info.st_mode)) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path, platform::kNotRegularFile);
  }
  // The length is taken here, where the file is known to be a regular one;
  // its contents are read afterwards up to their end, whatever it is then.
  file.length_ = platform::LengthOf(info);
  return file;
}

std::int64_t FileLength(const InputFile& file) {
  return file.length_;
}

std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer, std::size_t size,
                   Location where) {
  const ssize_t got =
      platform::ReadAllAt(file.fd_.get(), platform::SystemOffset(offset), buffer, size);
  if (got < 0) RaiseReadFailure(errno, where, file.hostPath_);
  const auto count = static_cast<std::size_t>(got);
  std::fill(buffer + count, buffer + size, '\0');
  return count;
}

std::string ReadAll(const InputFile& file, Location where) {
  std::string contents;
  constexpr std::size_t kChunk = 65536;
  for (;;) {
    const std::size_t had = contents.size();
    // Past the longest text there is, a file is beyond the program's storage.
    if (had > contents.max_size() - kChunk) RaiseError(ErrorMessage::OutOfStringSpace, where);
    contents.resize(had + kChunk);
    const off_t readAt = platform::SystemOffset(platform::FileCount(had, where));
    const ssize_t got = platform::ReadAllAt(file.fd_.get(), readAt, contents.data() + had, kChunk);
    if (got < 0) RaiseReadFailure(errno, where, file.hostPath_);
    contents.resize(had + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < kChunk) return contents;
  }
}

void CloseFile(InputFile& file, Location where) {
  const int err = file.fd_.Close();
  if (err != 0) RaiseReadFailure(err, where, file.hostPath_);
}

}  // namespace tally
