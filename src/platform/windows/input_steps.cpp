// Opening a file for reading on Windows. The board may have its own files
// open for writing meanwhile, so reading shares every access with it. What
// is read from the file is the shared code's (input_file.cpp).
#include "platform/name_primitives.h"
#include "platform/windows/file_place.h"
#include "platform/windows/windows_errors.h"

namespace tally::platform {

StepFailure OpenToRead(const FoundFile& found, OwnedDescriptor& file, std::int64_t& length) {
  const std::wstring& name = found.place->full;
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const SystemError error = LastError();
    // A directory is refused by the open itself.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
      if (const auto reason = RefusalFor(HoldsOf(attributes, nullptr), FileUse::Reading)) {
        return StepFailure{FileStep::Open, 0, *reason};
      }
    }
    return StepFailure{FileStep::Open, error, {}};
  }
  file = OwnedDescriptor(SystemHandleOf(handle));
  // A device (CON, NUL, a serial port) or a pipe is no file to read.
  if (!IsRegularDiskFile(handle)) {
    return StepFailure{FileStep::Open, 0, *RefusalFor(NameHolds::Special, FileUse::Reading)};
  }
  if (const SystemError err = SizeOf(file.get(), length); err != 0) {
    return StepFailure{FileStep::Read, err, {}};
  }
  return {};
}

}  // namespace tally::platform
