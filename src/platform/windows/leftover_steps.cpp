// The temporary files that runs killed in the one moment between a
// temporary's unmarking and its rename left behind (every other moment the
// system removes it), as Windows finds and removes them for the shared
// sweep (leftover_sweep.cpp). A temporary is a leftover only when its name
// has the shape that this program gives its temporaries, the process whose
// id the name carries no longer runs, and no one holds the file (a run's
// own temporaries are marked for deletion, which refuses their deletion by
// name). When in doubt, a file stays.
#include <string>
#include <vector>

#include "platform/name_primitives.h"
#include "platform/windows/file_place.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_system.h"

namespace tally::platform {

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

NamedFailure ListTemporaryNames(Board&, const FilePlace& directory,
                                std::vector<std::string>& names) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW((directory.full + L".*.tmp").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const SystemError error = LastError();
    // None there, or no such directory, which the replacement reports.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_NO_MORE_FILES) {
      return {};
    }
    return NamedFailure{{FileStep::List, error, {}}, directory.shown, {}};
  }
  do {
    // Only files: a directory or a link with a temporary's name stays.
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    names.push_back(Utf8FromWide(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  const SystemError readError = LastError();
  FindClose(search);
  if (readError != ERROR_NO_MORE_FILES) {
    return NamedFailure{{FileStep::List, readError, {}}, directory.shown, {}};
  }
  return {};
}

NamedFailure RemoveLeftover(Board&, const FilePlace& directory, const std::string& name) {
  // A file someone holds, or one this user may not remove, stays.
  DeleteFileW((directory.full + WideFromUtf8(name)).c_str());
  return {};
}

}  // namespace tally::platform
