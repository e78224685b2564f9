// Reading an input file, the same on every system: the name found and
// opened, records at an offset with zeros past the end of the file, the
// whole contents in pieces of 64 KiB, the length as the file was opened.
// How a name is found and opened is each system's own (name_primitives.h).
#include "platform/input_file.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/file_counts.h"
#include "platform/file_failures.h"
#include "platform/file_primitives.h"
#include "platform/name_primitives.h"

namespace tally {

InputFile OpenForReading(Board& board, const std::string& dosName, Location where) {
  const platform::FoundFile found = platform::FindFile(board, dosName, platform::FileUse::Reading);
  if (found.failure.Failed()) {
    platform::RaiseNamedFailure(found.failure, platform::FilePurpose::Reading, where);
  }
  InputFile file;
  file.shownName_ = found.shownName;
  // The length is taken at the open, where the file is known to be a
  // regular one; its contents are read afterwards up to their end,
  // whatever it is then.
  if (const platform::StepFailure failure = platform::OpenToRead(found, file.fd_, file.length_);
      failure.Failed()) {
    platform::RaiseStepFailure(failure, platform::FilePurpose::Reading, where, file.shownName_);
  }
  return file;
}

std::int64_t FileLength(const InputFile& file) {
  return file.length_;
}

std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer, std::size_t size,
                   Location where) {
  std::size_t count = 0;
  const platform::SystemError err =
      platform::ReadAllAt(file.fd_.get(), offset, buffer, size, count);
  if (err != 0) platform::RaiseReadFailure(err, where, file.shownName_);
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
    if (err != 0) platform::RaiseReadFailure(err, where, file.shownName_);
    contents.resize(had + got);
    if (got < kChunk) return contents;
  }
}

std::int64_t NextDataOffset(const InputFile& file, std::int64_t offset, Location where) {
  std::int64_t next = offset;
  const platform::SystemError err = platform::NextDataAt(file.fd_.get(), offset, next);
  if (err != 0) platform::RaiseReadFailure(err, where, file.shownName_);
  return next;
}

void CloseFile(InputFile& file, Location where) {
  const platform::SystemError err = file.fd_.Close();
  if (err != 0) platform::RaiseReadFailure(err, where, file.shownName_);
}

}  // namespace tally
