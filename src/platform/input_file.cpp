// Files opened for reading: records at an offset, the whole contents, the
// length.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos_path.h"
#include "platform/file_errors.h"
#include "platform/files.h"

namespace tally {

using platform::MessageForOpenError;
using platform::MessageForReadError;

InputFile::InputFile(InputFile&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  std::swap(fd, other.fd);
  return *this;
}

InputFile::~InputFile() {
  if (fd >= 0) platform::CloseDescriptor(fd);  // a file only read: nothing to lose
}

InputFile OpenForReading(const std::string& dosName, Location where) {
  const HostPath host = ResolveDosName(dosName);
  if (!host.directoryFound) RaiseError(ErrorMessage::PathNotFound, where);
  InputFile file;
  file.fd = platform::OpenRetrying(host.path, O_RDONLY);
  if (file.fd < 0) RaiseError(MessageForOpenError(errno, true), where);
  struct stat info {};
  if (fstat(file.fd, &info) != 0) RaiseError(MessageForReadError(errno), where);
  // Opening a directory for reading succeeds on the host; a file is wanted.
  if (S_ISDIR(info.st_mode)) RaiseError(ErrorMessage::PathFileAccessError, where);
  return file;
}

std::int64_t FileLength(const InputFile& file, Location where) {
  struct stat info {};
  if (fstat(file.fd, &info) != 0) RaiseError(MessageForReadError(errno), where);
  return static_cast<std::int64_t>(info.st_size);
}

std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer, std::size_t size,
                   Location where) {
  const ssize_t got = platform::ReadAllAt(file.fd, static_cast<off_t>(offset), buffer, size);
  if (got < 0) RaiseError(MessageForReadError(errno), where);
  const auto count = static_cast<std::size_t>(got);
  std::fill(buffer + count, buffer + size, '\0');
  return count;
}

std::string ReadAll(const InputFile& file, Location where) {
  std::string contents;
  constexpr std::size_t kChunk = 65536;
  for (;;) {
    const std::size_t had = contents.size();
    contents.resize(had + kChunk);
    const ssize_t got =
        platform::ReadAllAt(file.fd, static_cast<off_t>(had), contents.data() + had, kChunk);
    if (got < 0) RaiseError(MessageForReadError(errno), where);
    contents.resize(had + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < kChunk) return contents;
  }
}

void CloseFile(InputFile& file, Location where) {
  if (file.fd < 0) return;
  const int err = platform::CloseDescriptor(std::exchange(file.fd, -1));
  if (err != 0) RaiseError(MessageForReadError(err), where);
}

}  // namespace tally
