// Files opened for appending (the run log) on Windows: created when
// missing. While it is open the file is shared for reading only, so that a
// second run that wants to write it is refused ("Permission denied"), as a
// lock would. Where writing starts and how bytes are appended is the
// shared code's (append_policy.cpp).
#include <string>
#include <utility>

#include "platform/append_policy.h"
#include "platform/files.h"
#include "platform/windows/host_names.h"
#include "platform/windows/windows_errors.h"

namespace tally {

using platform::FilePurpose;
using platform::RaiseReadFailure;
using platform::RaiseRefusal;

// Windows matches names regardless of case itself: the run's name table is
// not needed.
AppendFile OpenForAppending(Board&, const std::string& dosName, Location where) {
  const platform::HostName host = platform::FullHostName(dosName, FilePurpose::Writing, where);
  const std::string name = platform::ShownName(host.shown);  // as reports show it
  // Read access too: the end of the file is searched for its Ctrl-Z, and a
  // failed write puts the old bytes back. A read-only file or a directory
  // is refused here with ERROR_ACCESS_DENIED.
  // A link at the name is opened as itself, to be refused below: appending
  // would write into the file it points to.
  const HANDLE handle =
      CreateFileW(host.full.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const platform::SystemError error = platform::LastError();
    const DWORD attributes = GetFileAttributesW(host.full.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
      // Refused for what the name holds: a directory, or a read-only file.
      platform::RefuseUnfit(platform::HoldsOf(attributes, nullptr), platform::FileUse::Appending,
                            where, name);
    }
    // Refused by the sharing of another handle: the log is the program's
    // own file, so that handle is another run's.
    if (platform::IsSharingError(error)) {
      RaiseRefusal(ErrorMessage::PermissionDenied, where, name, platform::kInUseByAnotherRun);
    }
    platform::RaiseOpenFailure(FilePurpose::Writing, error, where, name);
  }
  AppendFile file;
  file.fd_ = platform::OwnedDescriptor(platform::SystemHandleOf(handle));
  file.hostPath_ = name;
  // A read-only file counts as such for every user: an administrator's
  // handle (or a server's that ignores the attribute) does not make it
  // writable. A link is refused: appending would write into what it names.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info))
    RaiseReadFailure(platform::LastError(), where, name);
  platform::RefuseUnfit(platform::HoldsOf(info.dwFileAttributes, handle),
                        platform::FileUse::Appending, where, name);

  file.writeOffset_ = platform::AppendOffset(file.fd_.get(), name, where);
  return file;
}

void AppendBytes(AppendFile& file, std::string_view bytes, Location where) {
  file.writeOffset_ =
      platform::AppendInPlace(file.fd_.get(), file.writeOffset_, bytes, file.hostPath_, where);
}

}  // namespace tally
