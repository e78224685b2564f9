// Files opened for reading: records at an offset, the whole contents, the
// length as the file was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/file_errors.h"
#include "platform/files.h"

namespace tally {

using platform::MessageForOpenError;
using platform::MessageForReadError;

namespace {

// Anything but a regular file is refused before it is opened, so that no
// run waits on a FIFO or wakes a device. A link is judged by the file it
// names; one that names nothing is left to the open to report.
bool RefusedBeforeOpening(const HostPath& host) {
  switch (host.kind) {
    case NameKind::Missing:
    case NameKind::RegularFile: return false;
    case NameKind::SymbolicLink: {
      struct stat info {};
      return stat(host.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    }
    case NameKind::Directory:
    case NameKind::Special: return true;
  }
  return true;
}

}  // namespace

InputFile OpenForReading(NameTable& names, const std::string& dosName, Location where) {
  const HostPath host = ResolveDosName(names, dosName, where);
  if (!host.directoryFound) RaiseError(ErrorMessage::PathNotFound, where);
  if (RefusedBeforeOpening(host)) RaiseError(ErrorMessage::PathFileAccessError, where);
  InputFile file;
  // Without blocking, should the name have become a FIFO since the look.
  file.fd_ = platform::OwnedDescriptor(platform::OpenRetrying(host.path, O_RDONLY | O_NONBLOCK));
  if (!file.fd_.IsOpen()) RaiseError(MessageForOpenError(errno, true), where);
  struct stat info {};
  if (fstat(file.fd_.get(), &info) != 0) RaiseError(MessageForReadError(errno), where);
  if (!S_ISREG(info.st_mode)) RaiseError(ErrorMessage::PathFileAccessError, where);
  // The length is taken here, where the file is known to be a regular one;
  // its contents are read afterwards up to their end, whatever it is then.
  file.length_ = static_cast<std::int64_t>(info.st_size);
  return file;
}

std::int64_t FileLength(const InputFile& file) {
  return file.length_;
}

std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer, std::size_t size,
                   Location where) {
  const ssize_t got = platform::ReadAllAt(file.fd_.get(), static_cast<off_t>(offset), buffer, size);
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
        platform::ReadAllAt(file.fd_.get(), static_cast<off_t>(had), contents.data() + had, kChunk);
    if (got < 0) RaiseError(MessageForReadError(errno), where);
    contents.resize(had + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < kChunk) return contents;
  }
}

void CloseFile(InputFile& file, Location where) {
  const int err = file.fd_.Close();
  if (err != 0) RaiseError(MessageForReadError(err), where);
}

}  // namespace tally
