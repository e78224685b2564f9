// Opening a file for reading on Windows. The board may have its own files
// open for writing meanwhile, so reading shares every access with it. What
// is read from the file is the shared code's (input_policy.cpp).
#include <utility>

#include "platform/files.h"
#include "platform/windows/host_names.h"
#include "platform/windows/windows_errors.h"

namespace tally {

using platform::FilePurpose;
using platform::FileUse;

// Windows matches names regardless of case itself: the run's name table is
// not needed.
InputFile OpenForReading(Board&, const std::string& dosName, Location where) {
  const platform::HostName host = platform::FullHostName(dosName, FilePurpose::Reading, where);
  const std::string shown = platform::ShownName(host.shown);
  const HANDLE handle = CreateFileW(host.full.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const platform::SystemError error = platform::LastError();
    // A directory is refused by the open itself.
    const DWORD attributes = GetFileAttributesW(host.full.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
      platform::RefuseUnfit(platform::HoldsOf(attributes, nullptr), FileUse::Reading, where, shown);
    }
    platform::RaiseOpenFailure(FilePurpose::Reading, error, where, shown);
  }
  InputFile file;
  file.fd_ = platform::OwnedDescriptor(platform::SystemHandleOf(handle));
  file.hostPath_ = shown;
  // A device (CON, NUL, a serial port) or a pipe is no file to read.
  if (!platform::IsRegularDiskFile(handle)) {
    platform::RefuseUnfit(platform::NameHolds::Special, FileUse::Reading, where, shown);
  }
  const platform::SystemError err = platform::SizeOf(file.fd_.get(), file.length_);
  if (err != 0) platform::RaiseReadFailure(err, where, shown);
  return file;
}

}  // namespace tally
