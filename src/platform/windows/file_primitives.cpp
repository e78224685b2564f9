// The calls on an open file that the shared file code makes
// (file_primitives.h): whole reads and writes in pieces a DWORD can count,
// the cut, the length and the flush.
#include "platform/file_primitives.h"

#include <algorithm>

#include "platform/windows/windows_errors.h"

namespace tally::platform {
namespace {

// One call moves at most this much, well inside a DWORD.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return where;
}

}  // namespace

SystemError ReadAllAt(SystemHandle handle, std::int64_t offset, char* data, std::size_t size,
                      std::size_t& count) {
  const HANDLE file = FileHandleOf(handle);
  count = 0;
  while (count < size) {
    OVERLAPPED where = At(offset + static_cast<std::int64_t>(count));
    const auto ask = static_cast<DWORD>(std::min(size - count, kLargestTransfer));
    DWORD got = 0;
    if (!ReadFile(file, data + count, ask, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      return LastError();
    }
    if (got == 0) return 0;
    count += got;
  }
  return 0;
}

SystemError WriteAllAt(SystemHandle handle, std::int64_t offset, const char* data,
                       std::size_t size) {
  const HANDLE file = FileHandleOf(handle);
  while (size > 0) {
    OVERLAPPED where = At(offset);
    const auto ask = static_cast<DWORD>(std::min(size, kLargestTransfer));
    DWORD written = 0;
    if (!WriteFile(file, data, ask, &written, &where)) return LastError();
    if (written == 0) return ERROR_DISK_FULL;  // no progress: no room
    data += written;
    size -= written;
    offset += written;
  }
  return 0;
}

SystemError WriteAllHere(SystemHandle handle, const char* data, std::size_t size) {
  const HANDLE file = FileHandleOf(handle);
  while (size > 0) {
    const auto ask = static_cast<DWORD>(std::min(size, kLargestTransfer));
    DWORD written = 0;
    if (!WriteFile(file, data, ask, &written, nullptr)) return LastError();
    if (written == 0) return ERROR_DISK_FULL;
    data += written;
    size -= written;
  }
  return 0;
}

SystemError CutAt(SystemHandle handle, std::int64_t length) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (SetFileInformationByHandle(FileHandleOf(handle), FileEndOfFileInfo, &end, sizeof end)) {
    return 0;
  }
  return LastError();
}

SystemError SizeOf(SystemHandle handle, std::int64_t& length) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(FileHandleOf(handle), &size)) return LastError();
  length = size.QuadPart;
  return 0;
}

SystemError FlushToDisk(SystemHandle handle) {
  return FlushFileBuffers(FileHandleOf(handle)) ? 0 : LastError();
}

}  // namespace tally::platform
