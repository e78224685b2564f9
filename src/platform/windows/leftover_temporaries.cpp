// The temporary files that runs killed in the one moment between a
// temporary's unmarking and its rename left behind (every other moment the
// system removes it): a run removes them from a directory before it
// replaces files there. A temporary is a leftover only when its name has
// the shape that this program gives its temporaries, the process whose id
// the name carries no longer runs, and no one holds the file (a run's own
// temporaries are marked for deletion, which refuses their deletion by
// name). When in doubt, a file stays.
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/temporary_names.h"
#include "platform/windows/host_names.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_system.h"

namespace tally {
namespace {

bool ProcessRuns(long processId) {
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  // Refused: it runs, under another user. No such process: gone.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD status = 0;
  const bool runs = !GetExitCodeProcess(process, &status) || status == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

}  // namespace

void RemoveLeftoverTemporaries(Board&, const std::string& dosPrefix, Location where) {
  // The directory that names joined to the prefix lie in.
  const std::wstring sample =
      platform::FullHostName(dosPrefix + "x", platform::FilePurpose::Writing, where).full;
  std::wstring directory = platform::DirectoryOf(sample);
  if (directory.back() != L'\\') directory += L'\\';
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW((directory + L".*.tmp").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const platform::SystemError error = platform::LastError();
    // None there, or no such directory, which the replacement reports.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_NO_MORE_FILES) {
      return;
    }
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where,
                               platform::ShownName(directory), error);
  }
  std::vector<std::wstring> leftovers;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    const long maker = platform::MakerOfTemporary(platform::Utf8FromWide(entry.cFileName));
    if (maker != 0 && !ProcessRuns(maker)) leftovers.emplace_back(entry.cFileName);
  } while (FindNextFileW(search, &entry));
  const platform::SystemError readError = platform::LastError();
  FindClose(search);
  if (readError != ERROR_NO_MORE_FILES) {
    platform::RaiseSystemError(ErrorMessage::PathFileAccessError, where,
                               platform::ShownName(directory), readError);
  }
  // A file someone holds, or one this user may not remove, stays.
  for (const std::wstring& name : leftovers) DeleteFileW((directory + name).c_str());
}

}  // namespace tally
