#include "platform/windows/host_names.h"

#include "platform/standard_streams.h"
#include "platform/windows/windows_system.h"

namespace tally::platform {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

std::size_t LastSeparator(const std::wstring& name) {
  return name.find_last_of(L"\\/");
}

bool IsAbsolute(const std::wstring& path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  return drive || path.starts_with(L"\\\\");
}

// The directory the map gives the drive's letter, or nothing when it names
// none; a mapping that cannot serve ends the run, naming the setting, which
// is what the operator can change.
std::wstring MappedDrive(char letter, const DriveMap& drives, Location where) {
  const std::optional<std::string>& mapped = drives.directory[DriveIndex(letter)];
  if (!mapped) return {};
  const std::string setting = DriveVariable(letter) + "=" + *mapped;
  // The environment's text is in the system's ANSI code page.
  std::wstring directory(mapped->size(), L'\0');
  const int length =
      MultiByteToWideChar(CP_ACP, 0, mapped->data(), static_cast<int>(mapped->size()),
                          directory.data(), static_cast<int>(directory.size()));
  directory.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  if (!IsAbsolute(directory)) {
    RaiseFileError(ErrorMessage::PathNotFound, where,
                   FailedFile{setting, std::string(kNotAbsolutePath)});
  }
  const DWORD attributes = GetFileAttributesW(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
    RaiseFileError(ErrorMessage::PathNotFound, where,
                   FailedFile{setting, SystemReason(static_cast<int>(error))});
  }
  while (directory.size() > 3 && (directory.back() == L'\\' || directory.back() == L'/')) {
    directory.pop_back();
  }
  return directory;
}

}  // namespace

HostName FullHostName(const std::string& dosName, const DriveMap& drives, OpenPurpose purpose,
                      Location where) {
  std::wstring wide = WideFromCp437(dosName);
  const bool hasDrive =
      dosName.size() >= 2 && dosName[1] == ':' &&
      ((dosName[0] >= 'A' && dosName[0] <= 'Z') || (dosName[0] >= 'a' && dosName[0] <= 'z'));
  if (hasDrive) {
    if (const std::wstring mapped = MappedDrive(dosName[0], drives, where); !mapped.empty()) {
      std::wstring rest = wide.substr(2);
      if (rest.empty() || (rest.front() != L'\\' && rest.front() != L'/')) rest = L'\\' + rest;
      wide = mapped + rest;
    }
  }
  if (wide.empty()) RaiseOpenFailure(purpose, ERROR_INVALID_NAME, where, wide);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  if (size != 0) size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) RaiseOpenFailure(purpose, GetLastError(), where, wide);
  full.resize(size);
  if (full.size() < MAX_PATH || full.starts_with(kLongPrefix)) return HostName{full, wide};
  if (full.starts_with(L"\\\\"))
    return HostName{std::wstring(kLongUncPrefix) + full.substr(2), wide};
  return HostName{std::wstring(kLongPrefix) + full, wide};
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
  return separator == std::wstring::npos ? fullName : fullName.substr(separator + 1);
}

}  // namespace tally::platform
