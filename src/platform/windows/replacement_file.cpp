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
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/temporary_names.h"
#include "platform/windows/host_names.h"
#include "platform/windows/termination_hold.h"
#include "platform/windows/windows_errors.h"

namespace tally {

using platform::HandleOf;
using platform::MessageForOpenError;
using platform::OpenPurpose;
using platform::OwnedDescriptor;
using platform::RaiseOpenFailure;
using platform::RaiseRefusal;

namespace {

// Bytes gathered before they are written to the temporary file.
constexpr std::size_t kFlushSize = 65536;
constexpr unsigned kCreateAttempts = 100;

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

// What the name held when the replacement began.
struct OldFile {
  DWORD attributes = 0;        // those the new file keeps
  SecurityDescriptor rights;   // a regular file's access rights, when readable
  std::wstring spelledTarget;  // the name as its directory spells it
};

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

// Whether the system deletes the temporary when its handle closes.
enum class Deletion : std::uint8_t { Marked, Unmarked };

bool MarkForDeletion(HANDLE file, Deletion deletion) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deletion == Deletion::Marked ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

// Looks at what the name holds now without following a link: a link there
// is replaced as a name, its target untouched. A directory, a device and a
// file the operator made read-only are refused.
OldFile LookAtOldFile(const std::wstring& target, Location where) {
  OldFile old;
  old.spelledTarget = target;
  const HANDLE handle =
      CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) RaiseOpenFailure(OpenPurpose::Writing, error, where, target);
    return old;
  }
  const OwnedDescriptor owned(platform::DescriptorOf(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    RaiseOpenFailure(OpenPurpose::Writing, GetLastError(), where, target);
  }
  const DWORD attributes = info.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, target, platform::kIsDirectory);
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, target, platform::kNotRegularFile);
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, target, platform::kReadOnlyFile);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    old.attributes = attributes & kKeptAttributes;
    PSECURITY_DESCRIPTOR rights = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &rights) == ERROR_SUCCESS) {
      old.rights.reset(rights);
    }
  }
  // The new file takes the name as the directory spells it, whatever the
  // case it was asked for in.
  WIN32_FIND_DATAW entry{};
  const HANDLE found = FindFirstFileW(target.c_str(), &entry);
  if (found != INVALID_HANDLE_VALUE) {
    FindClose(found);
    std::wstring spelled = platform::DirectoryOf(target);
    if (spelled.back() != L'\\') spelled += L'\\';
    old.spelledTarget = spelled + entry.cFileName;
  }
  return old;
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

struct ReplacementSteps {
  // Takes the replacement back: the temporary goes, the old file stays.
  static void Abandon(ReplacementFile& file) {
    if (file.temporary_.IsOpen()) {
      // Marked again, should a failed commit have taken the mark off; the
      // handle closes with the mark set.
      MarkForDeletion(HandleOf(file.temporary_.get()), Deletion::Marked);
      file.temporary_ = OwnedDescriptor();
    }
    file.temporaryPath_.clear();
    ReleaseName(file);
    file.buffer_.clear();
  }

  // Takes the replacement back and ends the run for the call on path that
  // failed with error.
  [[noreturn]] static void AbandonAndFail(ReplacementFile& file, ErrorMessage message,
                                          Location where, const std::wstring& path, DWORD error) {
    Abandon(file);
    platform::RaiseSystemError(message, where, path, error);
  }

  static void ReleaseName(ReplacementFile& file) {
    if (!file.old_.IsOpen()) return;
    ReleaseMutex(HandleOf(file.old_.get()));
    file.old_ = OwnedDescriptor();
  }

  // The mutex of the name in its directory, taken and held in old_; a run
  // that holds it already makes this one "Permission denied", as a locked
  // file would.
  static void LockName(ReplacementFile& file, const std::wstring& target, Location where) {
    const HANDLE directory =
        CreateFileW(platform::DirectoryOf(target).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      platform::RaiseSystemError(error == ERROR_FILE_NOT_FOUND
                                     ? ErrorMessage::PathNotFound
                                     : MessageForOpenError(error, OpenPurpose::Writing),
                                 where, platform::DirectoryOf(target), error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(directory, &info) != 0;
    const DWORD error = GetLastError();
    CloseHandle(directory);
    if (!known) RaiseOpenFailure(OpenPurpose::Writing, error, where, platform::DirectoryOf(target));

    std::wstring name = L"Global\\tallycnf-";
    AppendHex(name, info.dwVolumeSerialNumber);
    AppendHex(name, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
    AppendHex(name, HashOf(UpperCased(platform::LeafOf(target))));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
      // A mutex of that name that we may not open: another user's run.
      const DWORD createError = GetLastError();
      platform::RaiseSystemError(createError == ERROR_ACCESS_DENIED
                                     ? ErrorMessage::PermissionDenied
                                     : MessageForOpenError(createError, OpenPurpose::Writing),
                                 where, target, createError);
    }
    OwnedDescriptor owned(platform::DescriptorOf(mutex));
    const DWORD waited = WaitForSingleObject(mutex, 0);
    // Abandoned: its holder ended without giving it back; it is ours now.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      RaiseRefusal(ErrorMessage::PermissionDenied, where, target, platform::kInUseByAnotherRun);
    }
    file.old_ = std::move(owned);
  }

  // The temporary beside the target, created with the attributes the new
  // file keeps and marked for deletion at once.
  static void CreateTemporary(ReplacementFile& file, const std::wstring& target, const OldFile& old,
                              Location where) {
    std::wstring directory = platform::DirectoryOf(target);
    if (directory.back() != L'\\') directory += L'\\';
    const std::string leaf = platform::Utf8FromWide(platform::LeafOf(target));
    const auto processId = static_cast<int>(GetCurrentProcessId());
    for (unsigned attempt = 0; attempt < kCreateAttempts; ++attempt) {
      const std::wstring candidate =
          directory + platform::WideFromUtf8(platform::TemporaryLeafFor(leaf, processId, attempt));
      // The owner of a file may always change its access rights (WRITE_DAC);
      // shared for deletion only, for the look of a later run.
      const HANDLE handle = CreateFileW(
          candidate.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE, nullptr,
          CREATE_NEW, old.attributes == 0 ? FILE_ATTRIBUTE_NORMAL : old.attributes, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        AbandonAndFail(file, MessageForOpenError(error, OpenPurpose::Writing), where, candidate,
                       error);
      }
      file.temporary_ = OwnedDescriptor(platform::DescriptorOf(handle));
      file.temporaryPath_ = platform::Utf8FromWide(candidate);
      if (!MarkForDeletion(handle, Deletion::Marked)) {
        const DWORD error = GetLastError();
        AbandonAndFail(file, platform::MessageForWriteError(error), where, candidate, error);
      }
      KeepAccessRights(handle, old.rights);
      return;
    }
    Abandon(file);
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, target, platform::kNoTemporaryName);
  }

  static void WriteBuffer(ReplacementFile& file, Location where) {
    if (!platform::WriteAll(HandleOf(file.temporary_.get()), file.buffer_.data(),
                            file.buffer_.size())) {
      const DWORD error = GetLastError();
      AbandonAndFail(file, platform::MessageForWriteError(error), where,
                     platform::WideFromUtf8(file.temporaryPath_), error);
    }
    file.buffer_.clear();
  }

  // Every byte written and, where asked, flushed to the disk.
  static void Finish(ReplacementFile& file, Location where) {
    WriteBuffer(file, where);
    const HANDLE handle = HandleOf(file.temporary_.get());
    if (file.durability_ == Durability::Synced && !FlushFileBuffers(handle)) {
      const DWORD error = GetLastError();
      AbandonAndFail(file, platform::MessageForWriteError(error), where,
                     platform::WideFromUtf8(file.temporaryPath_), error);
    }
    file.finished_ = true;
  }

  static void Commit(ReplacementFile& file, Location where) {
    if (!file.finished_) Finish(file, where);
    const HANDLE handle = HandleOf(file.temporary_.get());
    const std::wstring temporary = platform::WideFromUtf8(file.temporaryPath_);
    const std::wstring target = platform::WideFromUtf8(file.targetPath_);
    {
      // Unmarked and renamed as one step for the control handler.
      const platform::TerminationHold held;
      if (!MarkForDeletion(handle, Deletion::Unmarked)) {
        const DWORD error = GetLastError();
        AbandonAndFail(file, platform::MessageForWriteError(error), where, temporary, error);
      }
      for (int attempt = 1; !RenameOver(handle, target); ++attempt) {
        const DWORD error = GetLastError();
        const bool holder = error == ERROR_ACCESS_DENIED || platform::IsSharingError(error);
        if (!holder || attempt >= kRenameAttempts) {
          AbandonAndFail(file, MessageForRefusedRename(error, target), where, target, error);
        }
        Sleep(kRenamePauseMs);
      }
      file.temporaryPath_.clear();
    }
    const int closeError = file.temporary_.Close();
    ReleaseName(file);
    // The new file is in place; a failed close can only mean its last
    // bytes did not reach the disk.
    if (closeError != 0) {
      platform::RaiseWriteFailure(static_cast<DWORD>(closeError), where, target);
    }
  }
};

ReplacementFile::~ReplacementFile() {
  ReplacementSteps::Abandon(*this);
}

// Windows matches names regardless of case itself: the run's name table is
// not needed.
ReplacementFile BeginReplacement(NameTable&, const std::string& dosName, const DriveMap&,
                                 Location where, Durability durability) {
  const std::wstring target = platform::FullHostName(dosName, OpenPurpose::Writing, where).full;
  const OldFile old = LookAtOldFile(target, where);
  ReplacementFile file;
  file.targetPath_ = platform::Utf8FromWide(old.spelledTarget);
  file.durability_ = durability;
  ReplacementSteps::LockName(file, target, where);
  ReplacementSteps::CreateTemporary(file, target, old, where);
  return file;
}

void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where) {
  file.buffer_.append(bytes);
  if (file.buffer_.size() >= kFlushSize) ReplacementSteps::WriteBuffer(file, where);
}

void FinishReplacement(ReplacementFile& file, Location where) {
  if (!file.finished_) ReplacementSteps::Finish(file, where);
}

void CommitReplacement(ReplacementFile& file, Location where) {
  ReplacementSteps::Commit(file, where);
}

}  // namespace tally
