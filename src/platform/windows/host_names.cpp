#include "platform/windows/host_names.h"

#include <utility>

#include "platform/standard_streams.h"
#include "platform/windows/windows_system.h"

namespace tally::platform {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

std::size_t LastSeparator(const std::wstring& name) {
  return name.find_last_of(L"\\/");
}

}  // namespace

StepFailure FormHostName(const std::string& dosName, HostName& host) {
  const std::wstring wide = WideFromCp437(dosName);
  host.shown = wide;
  if (wide.empty()) return StepFailure{FileStep::Open, ERROR_INVALID_NAME, {}};
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  if (size != 0) size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) return StepFailure{FileStep::Open, LastError(), {}};
  full.resize(size);
  if (full.size() < MAX_PATH || full.starts_with(kLongPrefix)) {
    host.full = std::move(full);
  } else if (full.starts_with(L"\\\\")) {
    host.full = std::wstring(kLongUncPrefix) + full.substr(2);
  } else {
    host.full = std::wstring(kLongPrefix) + full;
  }
  return {};
}

std::wstring DirectoryOf(const std::wstring& fullName) {
  const std::size_t separator = LastSeparator(fullName);
  if (separator == std::wstring::npos) return L".";
  // C:\name: the directory is the root, which keeps its separator.
  if (separator == 2 && fullName[1] == L':') return fullName.substr(0, 3);
  return fullName.substr(0, separator);
}

std::wstring LeafOf(const std::wstring& fullName) {
  const std::size_t separator = LastSeparator(fullName);
  // A name that ends in a separator gives an empty leaf.
  return separator == std::wstring::npos ? fullName : fullName.substr(separator + 1);
}

}  // namespace tally::platform
