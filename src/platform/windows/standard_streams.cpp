#include "platform/standard_streams.h"

#include "platform/windows/windows_system.h"

namespace tally {
namespace {

// 0, or the error of the write that failed.
int WriteAllTo(DWORD which, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(which);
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

// The system's own text, in English where it has one, without the closing
// period and line end it comes with.
std::string SystemReason(int err) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(err), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 ? std::string(text, length) : "Error " + std::to_string(err);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return reason;
}

}  // namespace tally
