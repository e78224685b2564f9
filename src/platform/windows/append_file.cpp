// Files opened for appending (the run log): created when missing, written
// from the first Ctrl-Z of their last 128 bytes or from their end. While it
// is open the file is shared for reading only, so that a second run that
// wants to write it is refused ("Permission denied"), as a lock would.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/windows/host_names.h"
#include "platform/windows/termination_hold.h"
#include "platform/windows/windows_errors.h"

namespace tally {

using platform::HandleOf;
using platform::MessageForOpenError;
using platform::MessageForReadError;
using platform::MessageForWriteError;
using platform::OpenPurpose;

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::int64_t kEndSearch = 128;

[[noreturn]] void CloseAndRaise(AppendFile& file, ErrorMessage message, Location where) {
  CloseHandle(HandleOf(std::exchange(file.fd, -1)));
  RaiseError(message, where);
}

std::int64_t CurrentLength(AppendFile& file, Location where) {
  std::int64_t size = 0;
  if (!platform::FileSizeOf(HandleOf(file.fd), size)) {
    CloseAndRaise(file, MessageForReadError(GetLastError()), where);
  }
  return size;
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
  if (fd != -1) CloseHandle(HandleOf(fd));  // every write was already made whole
}

AppendFile OpenForAppending(const std::string& dosName, Location where) {
  const std::wstring name = platform::FullHostName(dosName);
  if (name.empty()) RaiseError(MessageForOpenError(GetLastError(), OpenPurpose::Writing), where);
  // Read access too: the end of the file is searched for its Ctrl-Z, and a
  // failed write puts the old bytes back. A read-only file or a directory
  // is refused here with ERROR_ACCESS_DENIED.
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    RaiseError(MessageForOpenError(GetLastError(), OpenPurpose::Writing), where);
  }
  AppendFile file;
  file.fd = platform::DescriptorOf(handle);
  // A read-only file counts as such for every user: an administrator's
  // handle (or a server's that ignores the attribute) does not make it
  // writable.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!platform::IsRegularDiskFile(handle) || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CloseAndRaise(file, ErrorMessage::PathFileAccessError, where);
  }

  const std::int64_t length = CurrentLength(file, where);
  const std::int64_t tailStart = std::max<std::int64_t>(0, length - kEndSearch);
  char tail[kEndSearch];
  std::size_t got = 0;
  if (!platform::ReadAllAt(handle, tailStart, tail, static_cast<std::size_t>(length - tailStart),
                           got)) {
    CloseAndRaise(file, MessageForReadError(GetLastError()), where);
  }
  const char* begin = tail;
  const char* end = tail + got;
  const char* ctrlZ = std::find(begin, end, kCtrlZ);
  file.writeOffset = ctrlZ == end ? length : tailStart + (ctrlZ - begin);
  return file;
}

void AppendBytes(AppendFile& file, std::string_view bytes, Location where) {
  const HANDLE handle = HandleOf(file.fd);
  // What lies from the write offset to the end (the Ctrl-Z and what follows
  // it): the bytes that a failed write must put back.
  std::int64_t oldLength = 0;
  if (!platform::FileSizeOf(handle, oldLength)) {
    RaiseError(MessageForReadError(GetLastError()), where);
  }
  std::string behind(
      static_cast<std::size_t>(std::max<std::int64_t>(0, oldLength - file.writeOffset)), '\0');
  std::size_t got = 0;
  if (!platform::ReadAllAt(handle, file.writeOffset, behind.data(), behind.size(), got)) {
    RaiseError(MessageForReadError(GetLastError()), where);
  }
  behind.resize(got);

  const std::int64_t newLength = file.writeOffset + static_cast<std::int64_t>(bytes.size());
  // The process must not end between the write and the cut, which would
  // leave the old bytes behind the new line.
  const platform::TerminationHold held;
  bool written = platform::WriteAllAt(handle, file.writeOffset, bytes.data(), bytes.size());
  // The file ends with the new bytes: whatever followed the Ctrl-Z goes.
  if (written) written = platform::CutFileAt(handle, newLength);
  if (!written) {
    const DWORD error = GetLastError();
    // Put the file back as it was; its old bytes always fitted. Should that
    // fail too, the first failure is still the one reported.
    platform::WriteAllAt(handle, file.writeOffset, behind.data(), behind.size());
    platform::CutFileAt(handle, oldLength);
    RaiseError(MessageForWriteError(error), where);
  }
  file.writeOffset = newLength;
}

void CloseAppend(AppendFile& file, Location where) {
  if (file.fd == -1) return;
  const HANDLE handle = HandleOf(std::exchange(file.fd, -1));
  bool done = FlushFileBuffers(handle) != 0;
  DWORD error = done ? 0 : GetLastError();
  if (!CloseHandle(handle) && done) {
    done = false;
    error = GetLastError();
  }
  if (!done) RaiseError(MessageForWriteError(error), where);
}

}  // namespace tally
