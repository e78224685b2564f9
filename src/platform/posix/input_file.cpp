// Files opened for reading: records at an offset, the whole contents, the
// length as the file was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/offsets.h"
#include "platform/posix/regular_files.h"

namespace tally {

using platform::OpenedFor;
using platform::RaiseOpenFailure;
using platform::RaiseReadFailure;
using platform::RaiseRefusal;

InputFile OpenForReading(NameTable& names, const std::string& dosName, const DriveMap& drives,
                         Location where) {
  // A link at the name is followed by the lookup itself, so that what it
  // passes through is looked at as any other name is.
  const HostPath host = FollowToTarget(names, ResolveDosName(names, dosName, drives, where), where);
  if (!host.directoryFound) RaisePathNotFound(host, where);
  if (host.kind == NameKind::Directory) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path, platform::kIsDirectory);
  }
  if (host.kind == NameKind::Special) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path, platform::kNotRegularFile);
  }
  if (host.kind == NameKind::Missing)
    RaiseOpenFailure(OpenedFor::Reading, ENOENT, where, host.path);
  InputFile file;
  file.hostPath_ = host.path;
  platform::OpenedRegular opened =
      platform::OpenRegularFile(host.directory.fd, host.leaf, O_RDONLY);
  if (opened.refusal) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path, *opened.refusal);
  }
  if (!opened.fd.IsOpen()) RaiseOpenFailure(OpenedFor::Reading, opened.err, where, host.path);
  file.fd_ = std::move(opened.fd);
  // The length is taken here, where the file is known to be a regular one;
  // its contents are read afterwards up to their end, whatever it is then.
  file.length_ = platform::LengthOf(opened.info);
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
