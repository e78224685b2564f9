// How a stored DOS name reaches the Windows file system: it is the native
// form already (a drive letter is the real drive, both separators work,
// names match regardless of case), so it only becomes a full UTF-16 name.
// Used only inside src/platform/windows.
#pragma once

#include <string>

namespace tally::platform {

// The full name from the current directory (a drive letter without a
// separator is that drive's current directory, as in DOS); names of
// MAX_PATH characters or more get the \\?\ prefix that lifts the limit.
// Trailing dots and blanks of a component go, as DOS ignored them. Empty
// when the name cannot be formed (GetLastError tells why).
std::wstring FullHostName(const std::string& dosName);

// The directory that holds the full name, without a trailing separator
// (but for a root such as C:\), and the last component.
std::wstring DirectoryOf(const std::wstring& fullName);
std::wstring LeafOf(const std::wstring& fullName);

}  // namespace tally::platform
