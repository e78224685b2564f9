// Windows' side of the shared file code: the table from error codes to the
// program's messages and reasons (file_failures.h), the primitives of
// file_primitives.h, and the few looks at an open file that every file
// kind here shares. Used only inside src/platform/windows.
#pragma once

#include <string>

#include "platform/file_failures.h"
#include "platform/file_primitives.h"
#include "platform/file_refusals.h"
#include "platform/system_handle.h"
#include "platform/windows/windows_system.h"

namespace tally::platform {

// The error of the call that just failed, as the shared code carries it.
SystemError LastError();

// The file of a shared handle, and the shared handle of a file.
HANDLE FileHandleOf(SystemHandle handle);
SystemHandle SystemHandleOf(HANDLE file);

// The name of a host path as a report shows it: UTF-8, without the prefix
// of long names.
std::string ShownName(const std::wstring& path);

// True for the errors that name a file another process holds open or
// locked: the one condition that may clear by itself within moments.
bool IsSharingError(SystemError error);

// What a name holds, by its attributes and, where it was opened, the kind
// of its handle (nullptr where it was not): a device or a pipe is Special.
NameHolds HoldsOf(DWORD attributes, HANDLE opened);

// True when an opened handle is a file on a disk and no directory: devices
// (CON, NUL, COM1), pipes and the like are refused, never waited on.
bool IsRegularDiskFile(HANDLE file);

}  // namespace tally::platform
