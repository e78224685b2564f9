// How a stored DOS name reaches the Windows file system: it is the native
// form already (a drive letter is the real drive, both separators work,
// names match regardless of case), so it only becomes a full UTF-16 name.
// Used only inside src/platform/windows.
#pragma once

#include <string>

#include "failure/error_report.h"
#include "platform/windows/windows_errors.h"

namespace tally::platform {

// The full name from the current directory (a drive letter without a
// separator is that drive's current directory, as in DOS); names of
// MAX_PATH characters or more get the \\?\ prefix that lifts the limit.
// Trailing dots and blanks of a component go, as DOS ignored them. A name
// that cannot be formed at all fails as an open would.
struct HostName {
  std::wstring full;   // for the system's calls
  std::wstring shown;  // as formed from the DOS name, for a report
};
StepFailure FormHostName(const std::string& dosName, HostName& host);

// The directory that holds the full name, without a trailing separator
// (but for a root such as C:\), and the last component.
std::wstring DirectoryOf(const std::wstring& fullName);
std::wstring LeafOf(const std::wstring& fullName);

}  // namespace tally::platform
