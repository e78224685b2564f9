// Files opened for reading: records at an offset, the whole contents, the
// length. The board may have its own files open for writing meanwhile, so
// reading shares every access with it.
#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "platform/windows/host_names.h"
#include "platform/windows/windows_errors.h"

namespace tally {

using platform::HandleOf;
using platform::OpenPurpose;
using platform::RaiseReadFailure;

// Windows matches names regardless of case itself: the run's name table is
// not needed.
InputFile OpenForReading(NameTable&, const std::string& dosName, const DriveMap&, Location where) {
  const platform::HostName host = platform::FullHostName(dosName, OpenPurpose::Reading, where);
  const std::wstring& name = host.full;
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A directory is refused by the open itself.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.shown,
                             platform::kIsDirectory);
    }
    platform::RaiseOpenFailure(OpenPurpose::Reading, error, where, host.shown);
  }
  InputFile file;
  file.fd_ = platform::OwnedDescriptor(platform::DescriptorOf(handle));
  file.hostPath_ = platform::ShownName(host.shown);
  // A device (CON, NUL, a serial port) or a pipe is no file to read.
  if (!platform::IsRegularDiskFile(handle)) {
    platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.shown,
                           platform::kNotRegularFile);
  }
  if (!platform::FileSizeOf(handle, file.length_)) {
    RaiseReadFailure(GetLastError(), where, host.shown);
  }
  return file;
}

std::int64_t FileLength(const InputFile& file) {
  return file.length_;
}

std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer, std::size_t size,
                   Location where) {
  std::size_t count = 0;
  if (!platform::ReadAllAt(HandleOf(file.fd_.get()), offset, buffer, size, count)) {
    RaiseReadFailure(GetLastError(), where, platform::WideFromUtf8(file.hostPath_));
  }
  std::fill(buffer + count, buffer + size, '\0');
  return count;
}

std::string ReadAll(const InputFile& file, Location where) {
  std::string contents;
  constexpr std::size_t kChunk = 65536;
  for (;;) {
    const std::size_t had = contents.size();
    contents.resize(had + kChunk);
    std::size_t got = 0;
    if (!platform::ReadAllAt(HandleOf(file.fd_.get()), static_cast<std::int64_t>(had),
                             contents.data() + had, kChunk, got)) {
      RaiseReadFailure(GetLastError(), where, platform::WideFromUtf8(file.hostPath_));
    }
    contents.resize(had + got);
    if (got < kChunk) return contents;
  }
}

void CloseFile(InputFile& file, Location where) {
  const int err = file.fd_.Close();
  if (err != 0) {
    RaiseReadFailure(static_cast<DWORD>(err), where, platform::WideFromUtf8(file.hostPath_));
  }
}

}  // namespace tally
