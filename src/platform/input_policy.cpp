// Reading an open input file, the same on every system: records at an
// offset with zeros past the end of the file, the whole contents in pieces
// of 64 KiB, the length as the file was opened. Opening is each system's
// own (input_file.cpp beside the system's other files).
#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/file_counts.h"
#include "platform/file_failures.h"
#include "platform/file_primitives.h"
#include "platform/files.h"

namespace tally {

std::int64_t FileLength(const InputFile& file) {
  return file.length_;
}

std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer, std::size_t size,
                   Location where) {
  std::size_t count = 0;
  const platform::SystemError err =
      platform::ReadAllAt(file.fd_.get(), offset, buffer, size, count);
  if (err != 0) platform::RaiseReadFailure(err, where, file.hostPath_);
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
    std::size_t got = 0;
    const platform::SystemError err = platform::ReadAllAt(
        file.fd_.get(), platform::FileCount(had, where), contents.data() + had, kChunk, got);
    if (err != 0) platform::RaiseReadFailure(err, where, file.hostPath_);
    contents.resize(had + got);
    if (got < kChunk) return contents;
  }
}

void CloseFile(InputFile& file, Location where) {
  const platform::SystemError err = file.fd_.Close();
  if (err != 0) platform::RaiseReadFailure(err, where, file.hostPath_);
}

}  // namespace tally
