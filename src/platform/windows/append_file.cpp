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
using platform::OpenPurpose;
using platform::RaiseReadFailure;
using platform::RaiseRefusal;

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::int64_t kEndSearch = 128;

}  // namespace

// Windows matches names regardless of case itself: the run's name table is
// not needed.
AppendFile OpenForAppending(NameTable&, const std::string& dosName, const DriveMap&,
                            Location where) {
  const platform::HostName host = platform::FullHostName(dosName, OpenPurpose::Writing, where);
  const std::wstring& name = host.shown;  // as reports show it
  // Read access too: the end of the file is searched for its Ctrl-Z, and a
  // failed write puts the old bytes back. A read-only file or a directory
  // is refused here with ERROR_ACCESS_DENIED.
  // A link at the name is opened as itself, to be refused below: appending
  // would write into the file it points to.
  const HANDLE handle =
      CreateFileW(host.full.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(host.full.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
      // Refused for what the name holds: a directory, or a read-only file.
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RaiseRefusal(ErrorMessage::PathFileAccessError, where, name, platform::kIsDirectory);
      }
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        RaiseRefusal(ErrorMessage::PathFileAccessError, where, name, platform::kReadOnlyFile);
      }
    }
    // Refused by the sharing of another handle: the log is the program's
    // own file, so that handle is another run's.
    if (platform::IsSharingError(error)) {
      RaiseRefusal(ErrorMessage::PermissionDenied, where, name, platform::kInUseByAnotherRun);
    }
    platform::RaiseOpenFailure(OpenPurpose::Writing, error, where, name);
  }
  AppendFile file;
  file.fd_ = platform::OwnedDescriptor(platform::DescriptorOf(handle));
  file.hostPath_ = platform::ShownName(name);
  // A read-only file counts as such for every user: an administrator's
  // handle (or a server's that ignores the attribute) does not make it
  // writable. A link is refused: appending would write into what it names.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) RaiseReadFailure(GetLastError(), where, name);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, name,
                 platform::kSymbolicLinkNotAppended);
  }
  if (!platform::IsRegularDiskFile(handle)) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, name, platform::kNotRegularFile);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, name, platform::kReadOnlyFile);
  }

  std::int64_t length = 0;
  if (!platform::FileSizeOf(handle, length)) RaiseReadFailure(GetLastError(), where, name);
  const std::int64_t tailStart = std::max<std::int64_t>(0, length - kEndSearch);
  char tail[kEndSearch];
  std::size_t got = 0;
  if (!platform::ReadAllAt(handle, tailStart, tail, static_cast<std::size_t>(length - tailStart),
                           got)) {
    RaiseReadFailure(GetLastError(), where, name);
  }
  const char* begin = tail;
  const char* end = tail + got;
  const char* ctrlZ = std::find(begin, end, kCtrlZ);
  file.writeOffset_ = ctrlZ == end ? length : tailStart + (ctrlZ - begin);
  return file;
}

void AppendBytes(AppendFile& file, std::string_view bytes, Location where) {
  const HANDLE handle = HandleOf(file.fd_.get());
  const std::wstring name = platform::WideFromUtf8(file.hostPath_);
  // What lies from the write offset to the end (the Ctrl-Z and what follows
  // it): the bytes that a failed write must put back.
  std::int64_t oldLength = 0;
  if (!platform::FileSizeOf(handle, oldLength)) RaiseReadFailure(GetLastError(), where, name);
  std::string behind(
      static_cast<std::size_t>(std::max<std::int64_t>(0, oldLength - file.writeOffset_)), '\0');
  std::size_t got = 0;
  if (!platform::ReadAllAt(handle, file.writeOffset_, behind.data(), behind.size(), got)) {
    RaiseReadFailure(GetLastError(), where, name);
  }
  behind.resize(got);

  const std::int64_t newLength = file.writeOffset_ + static_cast<std::int64_t>(bytes.size());
  // The process must not end between the write and the cut, which would
  // leave the old bytes behind the new line.
  const platform::TerminationHold held;
  bool written = platform::WriteAllAt(handle, file.writeOffset_, bytes.data(), bytes.size());
  // The file ends with the new bytes: whatever followed the Ctrl-Z goes.
  if (written) written = platform::CutFileAt(handle, newLength);
  if (!written) {
    const DWORD error = GetLastError();
    // Put the file back as it was; its old bytes always fitted. Should that
    // fail too, the first failure is still the one reported.
    platform::WriteAllAt(handle, file.writeOffset_, behind.data(), behind.size());
    platform::CutFileAt(handle, oldLength);
    platform::RaiseWriteFailure(error, where, name);
  }
  file.writeOffset_ = newLength;
}

void CloseAppend(AppendFile& file, Location where) {
  if (!file.fd_.IsOpen()) return;
  DWORD error = FlushFileBuffers(HandleOf(file.fd_.get())) ? 0 : GetLastError();
  const int closeError = file.fd_.Close();
  if (error == 0) error = static_cast<DWORD>(closeError);
  if (error != 0) platform::RaiseWriteFailure(error, where, platform::WideFromUtf8(file.hostPath_));
}

}  // namespace tally
