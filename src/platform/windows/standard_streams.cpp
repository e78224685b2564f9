/*
 * Sends bytes to the process's standard handles through one shared loop; a failed write's system
 * error reaches the caller for output and is dropped for the error stream.
 */
#include "platform/standard_streams.h"

#include "platform/windows/windows_system.h"

namespace tally {
namespace {

// 0, or the error of the write that failed.
int WriteAllTo(DWORD which, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(which);
  // Empty input makes no write and gives 0.
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

int WriteStandardOutput(std::string_view bytes) {
  return WriteAllTo(STD_OUTPUT_HANDLE, bytes);
}

void WriteStandardError(std::string_view bytes) {
  (void)WriteAllTo(STD_ERROR_HANDLE, bytes);
}

}  // namespace tally
