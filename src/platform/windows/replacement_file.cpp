// Files written whole: the new contents go to a temporary file beside the
// old one, which takes the old file's name only once everything is written.
// Until then the temporary is marked for deletion, so that however the
// process ends (Ctrl-C, the window closed, killed by the task manager) the
// system removes it; any failure leaves the old file as it was. The
// temporary is renamed through its own handle, so it is never closed and
// left by name alone.
//
// Windows refuses to replace a file that a handle holds open, so the old
// file is never held while it is replaced. Two runs are kept from writing
// the same file by a named mutex instead, which the system releases when
// its holder ends; it is named after the directory's identity (volume and
// file index) and the upper-cased file name, so that every spelling of the
// path (another drive letter by SUBST, a share) finds the same one.
#include <aclapi.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/windows/host_names.h"
#include "platform/windows/termination_hold.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_system.h"  // before aclapi.h, which needs it

namespace tally {

using platform::HandleOf;
using platform::MessageForOpenError;
using platform::MessageForWriteError;
using platform::OpenPurpose;

namespace {

// Bytes gathered before they are written to the temporary file.
constexpr std::size_t kFlushSize = 65536;

// A reader (the board showing a listing to a caller) may hold the old file
// for a moment; the rename is tried again for about a second.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePauseMs = 50;

// The attributes a new file takes over from the old one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct LocalFreeing {
  void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeing>;

std::wstring Wide(const std::string& path) {
  return platform::WideFromUtf8(path);
}

void AppendHex(std::wstring& out, std::uint64_t value) {
  wchar_t digits[17];
  std::swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(value));
  out += digits;
}

std::uint64_t HashOf(const std::wstring& text) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
  for (const wchar_t c : text) {
    hash ^= static_cast<std::uint16_t>(c);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

std::wstring UpperCased(const std::wstring& text) {
  std::wstring upper = text;
  if (!upper.empty()) {
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                  static_cast<int>(text.size()), upper.data(), static_cast<int>(upper.size()),
                  nullptr, nullptr, 0);
  }
  return upper;
}

// Takes the replacement back: the temporary goes, the old file stays.
void Abandon(ReplacementFile& file) {
  if (file.fd != -1) {
    const HANDLE handle = HandleOf(std::exchange(file.fd, -1));
    // Marked again, should a failed commit have taken the mark off.
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
    CloseHandle(handle);
  }
  file.tempPath.clear();
  if (file.lockFd != -1) {
    const HANDLE mutex = HandleOf(std::exchange(file.lockFd, -1));
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  file.buffer.clear();
}

[[noreturn]] void AbandonAndRaise(ReplacementFile& file, ErrorMessage message, Location where) {
  Abandon(file);
  RaiseError(message, where);
}

// The mutex of the name in its directory, taken; a run that holds it
// already makes this one "Permission denied", as a locked file would.
void LockName(ReplacementFile& file, const std::wstring& target, Location where) {
  const std::wstring directory = platform::DirectoryOf(target);
  const HANDLE handle = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    RaiseError(error == ERROR_FILE_NOT_FOUND ? ErrorMessage::PathNotFound
                                             : MessageForOpenError(error, OpenPurpose::Writing),
               where);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) RaiseError(MessageForOpenError(error, OpenPurpose::Writing), where);

  std::wstring name = L"Global\\tallycnf-";
  AppendHex(name, info.dwVolumeSerialNumber);
  AppendHex(name, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
  AppendHex(name, HashOf(UpperCased(platform::LeafOf(target))));
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    // A mutex of that name that we may not open: another user's run.
    const DWORD createError = GetLastError();
    RaiseError(createError == ERROR_ACCESS_DENIED
                   ? ErrorMessage::PermissionDenied
                   : MessageForOpenError(createError, OpenPurpose::Writing),
               where);
  }
  const DWORD waited = WaitForSingleObject(mutex, 0);
  // Abandoned: its holder ended without giving it back; it is ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    RaiseError(ErrorMessage::PermissionDenied, where);
  }
  file.lockFd = platform::DescriptorOf(mutex);
}

// Six characters that make the name unlikely to be taken; a taken one is
// simply tried again with the next.
std::wstring UniqueSuffix() {
  static std::uint64_t counter = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  std::uint64_t bits = static_cast<std::uint64_t>(now.QuadPart) ^
                       (std::uint64_t{GetCurrentProcessId()} << 40) ^
                       (++counter * 0x9E3779B97F4A7C15ULL);
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::wstring suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kDigits[bits % 36];
    bits /= 36;
  }
  return suffix;
}

// The temporary: .NAME.PID.XXXXXX.tmp beside the target, created with the
// attributes the new file keeps and marked for deletion at once.
void CreateTemporary(ReplacementFile& file, const std::wstring& target, DWORD attributes,
                     Location where) {
  std::wstring prefix = platform::DirectoryOf(target);
  if (prefix.back() != L'\\') prefix += L'\\';
  prefix += L'.' + platform::LeafOf(target) + L'.' + std::to_wstring(GetCurrentProcessId()) + L'.';
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = prefix + UniqueSuffix() + L".tmp";
    // The owner of a file may always change its access rights (WRITE_DAC).
    const HANDLE handle = CreateFileW(
        candidate.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      AbandonAndRaise(file, MessageForOpenError(error, OpenPurpose::Writing), where);
    }
    file.fd = platform::DescriptorOf(handle);
    file.tempPath = platform::Utf8FromWide(candidate);
    FILE_DISPOSITION_INFO remove{TRUE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove)) {
      AbandonAndRaise(file, MessageForWriteError(GetLastError()), where);
    }
    return;
  }
  AbandonAndRaise(file, ErrorMessage::PathFileAccessError, where);
}

// The old file's access rights given to the new one, as far as the system
// lets this user: its own explicit entries and whether it inherits from the
// directory. The owner stays this user, as Windows gives ownership away
// only with a privilege.
void KeepAccessRights(HANDLE temporary, const SecurityDescriptor& old) {
  if (old == nullptr) return;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorDacl(old.get(), &present, &dacl, &defaulted) || !present ||
      !GetSecurityDescriptorControl(old.get(), &control, &revision)) {
    return;
  }
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  // Refused, the new file keeps the rights it inherited.
  SetSecurityInfo(temporary, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
}

void WriteBuffer(ReplacementFile& file, Location where) {
  if (!platform::WriteAll(HandleOf(file.fd), file.buffer.data(), file.buffer.size())) {
    AbandonAndRaise(file, MessageForWriteError(GetLastError()), where);
  }
  file.buffer.clear();
}

bool RenameOver(HANDLE temporary, const std::wstring& target) {
  const std::size_t bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> storage(sizeof(FILE_RENAME_INFO) + bytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(rename->FileName, target.data(), bytes);
  return SetFileInformationByHandle(temporary, FileRenameInfo, rename,
                                    static_cast<DWORD>(storage.size())) != 0;
}

// Why the old file still refuses to be replaced: a holder (open without
// sharing its deletion, or open at all, which Windows does not replace)
// is "Permission denied"; a lack of rights is "Path/File access error".
ErrorMessage MessageForRefusedRename(DWORD error, const std::wstring& target) {
  if (error != ERROR_ACCESS_DENIED) return MessageForOpenError(error, OpenPurpose::Writing);
  const HANDLE probe =
      CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION ? ErrorMessage::PermissionDenied
                                                     : ErrorMessage::PathFileAccessError;
  }
  CloseHandle(probe);
  return ErrorMessage::PermissionDenied;
}

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      lockFd(std::exchange(other.lockFd, -1)),
      tempPath(std::exchange(other.tempPath, {})),
      targetPath(std::exchange(other.targetPath, {})),
      buffer(std::exchange(other.buffer, {})),
      mode(other.mode),
      synced(other.synced) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  std::swap(fd, other.fd);
  std::swap(lockFd, other.lockFd);
  std::swap(tempPath, other.tempPath);
  std::swap(targetPath, other.targetPath);
  std::swap(buffer, other.buffer);
  std::swap(mode, other.mode);
  std::swap(synced, other.synced);
  return *this;
}

ReplacementFile::~ReplacementFile() {
  Abandon(*this);
}

ReplacementFile BeginReplacement(const std::string& dosName, Location where,
                                 Durability durability) {
  const std::wstring target = platform::FullHostName(dosName);
  if (target.empty()) RaiseError(MessageForOpenError(GetLastError(), OpenPurpose::Writing), where);
  ReplacementFile file;
  file.targetPath = platform::Utf8FromWide(target);
  file.synced = durability == Durability::Synced;

  // What the name holds now, looked at without following a link: a link
  // there is replaced as a name, its target untouched.
  SecurityDescriptor oldRights;
  const HANDLE old =
      CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (old != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(old, &info) != 0;
    const DWORD error = GetLastError();
    const DWORD type = GetFileType(old);
    PSECURITY_DESCRIPTOR rights = nullptr;
    const bool isLink = known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (known && !isLink &&
        GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                        nullptr, &rights) == ERROR_SUCCESS) {
      oldRights.reset(rights);
    }
    CloseHandle(old);
    if (!known) RaiseError(MessageForOpenError(error, OpenPurpose::Writing), where);
    const DWORD attributes = info.dwFileAttributes;
    // A directory, a device, or a file the operator made read-only.
    if (type != FILE_TYPE_DISK || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      RaiseError(ErrorMessage::PathFileAccessError, where);
    }
    if (!isLink) file.mode = attributes & kKeptAttributes;
    // The new file takes the name as the directory spells it, whatever the
    // case it was asked for in.
    WIN32_FIND_DATAW entry{};
    const HANDLE found = FindFirstFileW(target.c_str(), &entry);
    if (found != INVALID_HANDLE_VALUE) {
      FindClose(found);
      std::wstring spelled = platform::DirectoryOf(target);
      if (spelled.back() != L'\\') spelled += L'\\';
      file.targetPath = platform::Utf8FromWide(spelled + entry.cFileName);
    }
  } else {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      RaiseError(MessageForOpenError(error, OpenPurpose::Writing), where);
    }
  }
  LockName(file, target, where);
  CreateTemporary(file, target, file.mode, where);
  KeepAccessRights(HandleOf(file.fd), oldRights);
  return file;
}

void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where) {
  file.buffer.append(bytes);
  if (file.buffer.size() >= kFlushSize) WriteBuffer(file, where);
}

void CommitReplacement(ReplacementFile& file, Location where) {
  WriteBuffer(file, where);
  const HANDLE handle = HandleOf(file.fd);
  if (file.synced && !FlushFileBuffers(handle)) {
    AbandonAndRaise(file, MessageForWriteError(GetLastError()), where);
  }
  const std::wstring target = Wide(file.targetPath);
  {
    // Unmarked and renamed as one step for the control handler.
    const platform::TerminationHold held;
    FILE_DISPOSITION_INFO keep{FALSE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep)) {
      AbandonAndRaise(file, MessageForWriteError(GetLastError()), where);
    }
    for (int attempt = 1; !RenameOver(handle, target); ++attempt) {
      const DWORD error = GetLastError();
      const bool holder = error == ERROR_ACCESS_DENIED || platform::IsSharingError(error);
      if (!holder || attempt >= kRenameAttempts) {
        AbandonAndRaise(file, MessageForRefusedRename(error, target), where);
      }
      Sleep(kRenamePauseMs);
    }
    file.tempPath.clear();
  }
  file.fd = -1;
  const bool closed = CloseHandle(handle) != 0;
  Abandon(file);  // nothing left but the name's mutex
  // The new file is in place; a failed close can only mean its last
  // bytes did not reach the disk.
  if (!closed) RaiseError(MessageForWriteError(GetLastError()), where);
}

}  // namespace tally
