// The run log's steps on Windows (name_primitives.h): the file opened at
// its name, or made there when missing, in one open. While it is open the
// file is shared for reading only, so that a second run that wants to
// write it is refused ("Permission denied"), as a lock would: no lock is
// taken besides. Windows has no files without a name, and a new name is
// on the disk with the file. The order of the steps, and what a failure
// means, are the shared code's (append_file.cpp).
#include <string>

#include "platform/name_primitives.h"
#include "platform/windows/file_place.h"
#include "platform/windows/windows_errors.h"

namespace tally::platform {

StepFailure OpenUnnamed(const FilePlace&, OwnedDescriptor&) {
  return {};
}

NamedFailure OpenToAppend(Board&, const FilePlace& place, const std::string& shownName,
                          OwnedDescriptor& file) {
  // Read access too: the end of the file is searched for its Ctrl-Z, and a
  // failed write puts the old bytes back. A read-only file or a directory
  // is refused here with ERROR_ACCESS_DENIED.
  // A link at the name is opened as itself, to be refused below: appending
  // would write into the file it points to.
  const HANDLE handle =
      CreateFileW(place.full.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const SystemError error = LastError();
    const DWORD attributes = GetFileAttributesW(place.full.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
      // Refused for what the name holds: a directory, or a read-only file.
      if (const auto reason = RefusalFor(HoldsOf(attributes, nullptr), FileUse::Appending)) {
        return NamedFailure{{FileStep::Open, 0, *reason}, shownName, {}};
      }
    }
    // Refused by the sharing of another handle: the log is the program's
    // own file, so that handle is another run's.
    if (IsSharingError(error)) {
      return NamedFailure{{FileStep::Lock, 0, kInUseByAnotherRun}, shownName, {}};
    }
    return NamedFailure{{FileStep::Open, error, {}}, shownName, {}};
  }
  file = OwnedDescriptor(SystemHandleOf(handle));
  // A read-only file counts as such for every user: an administrator's
  // handle (or a server's that ignores the attribute) does not make it
  // writable. A link is refused: appending would write into what it names.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    return NamedFailure{{FileStep::Read, LastError(), {}}, shownName, {}};
  }
  if (const auto reason = RefusalFor(HoldsOf(info.dwFileAttributes, handle), FileUse::Appending)) {
    return NamedFailure{{FileStep::Open, 0, *reason}, shownName, {}};
  }
  return {};
}

MakeOutcome MakeToAppend(Board& board, const FilePlace& place, const std::string& shownName,
                         OwnedDescriptor& file, NamedFailure& failure) {
  // The one open makes a missing file and opens one that came meanwhile
  // alike, and checks what it opened.
  failure = OpenToAppend(board, place, shownName, file);
  return failure.Failed() ? MakeOutcome::Failed : MakeOutcome::Made;
}

void RecordMadeName(Board&, const FilePlace&) {}

SystemError LockAgainstOtherRuns(SystemHandle) {
  return 0;
}

LinkOutcome LinkUnnamed(const FilePlace&, SystemHandle, SystemError& err) {
  err = ERROR_NOT_SUPPORTED;
  return LinkOutcome::Failed;
}

SystemError SyncDirectoryOf(const FilePlace&) {
  return 0;
}

}  // namespace tally::platform
