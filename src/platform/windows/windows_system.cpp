/*
 * Converts names between code page 437, UTF-8 and UTF-16, and descriptor numbers to handles and
 * back. Each conversion calls the system twice, first for the length and then to fill a string of
 * that size; a length of 0 from the first call yields an empty string.
 */
#include "platform/windows/windows_system.h"

namespace tally::platform {

std::wstring WideFromCp437(std::string_view name) {
  // Windows' own table of code page 437, which leaves control bytes as
  // control characters.
  constexpr UINT kCodePage437 = 437;
  // The system call treats a source length of 0 as an error, so empty names return early.
  if (name.empty()) return {};
  const int length =
      MultiByteToWideChar(kCodePage437, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(kCodePage437, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                        length);
  }
  return wide;
}

// With no flags set, malformed bytes become replacement characters instead of failing the
// conversion.
std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
  }
  return bytes;
}

HANDLE HandleOf(int descriptor) {
  switch (descriptor) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return LongToHandle(descriptor);
  }
}

// A standard handle comes back as its own value, not as 0, 1 or 2.
int DescriptorOf(HANDLE handle) {
  return HandleToLong(handle);
}

}  // namespace tally::platform
