#include "platform/windows/windows_errors.h"

#include <algorithm>

#include "platform/system_reason.h"

namespace tally::platform {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which the tool chain's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

// The UNC prefix has to be tested first, because the shorter prefix matches it too. Its 8
// characters include the share's leading backslashes, so these are put back: \\?\UNC\server\share
// becomes \\server\share, and \\?\C:\a becomes C:\a.
std::string ShownName(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return Utf8FromWide(L"\\\\" + path.substr(8));
  if (path.starts_with(L"\\\\?\\")) return Utf8FromWide(path.substr(4));
  return Utf8FromWide(path);
}

// To be called straight after the failure, since a further Windows call on this thread may
// overwrite the code.
SystemError LastError() {
  return static_cast<SystemError>(GetLastError());
}

HANDLE FileHandleOf(SystemHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

SystemHandle SystemHandleOf(HANDLE file) {
  return reinterpret_cast<SystemHandle>(file);
}

std::string ReasonForError(SystemError error) {
  return SystemReason(error);
}

ErrorKind KindOfError(SystemError error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND: return ErrorKind::NameMissing;
    // A directory, a drive or a share on the way is missing, or the name
    // cannot be reached as written.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME: return ErrorKind::PathUnreachable;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return ErrorKind::HeldElsewhere;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded: return ErrorKind::NoRoom;
    case ERROR_FILE_TOO_LARGE: return ErrorKind::TooLarge;
    // ERROR_ACCESS_DENIED (no right, read-only, a directory),
    // ERROR_WRITE_PROTECT, and every unexpected error.
    default: return ErrorKind::Other;
  }
}

bool IsSharingError(SystemError error) {
  const auto code = static_cast<DWORD>(error);
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

int CloseSystemHandle(SystemHandle handle) {
  return CloseHandle(FileHandleOf(handle)) ? 0 : LastError();
}

// The first match wins, so the order of the tests matters: a link that carries the directory
// attribute is a Directory, not a SymbolicLink.
NameHolds HoldsOf(DWORD attributes, HANDLE opened) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameHolds::Directory;
  if (opened != nullptr && GetFileType(opened) != FILE_TYPE_DISK) return NameHolds::Special;
  // A read-only attribute counts for a link too: the operator set it.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return NameHolds::ReadOnlyFile;
  // The attribute marks every kind of reparse point, so junctions and the like are not told apart
  // from symbolic links.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NameHolds::SymbolicLink;
  return NameHolds::WritableFile;
}

// A handle whose information cannot be read counts as not regular.
bool IsRegularDiskFile(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace tally::platform
