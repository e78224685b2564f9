// Files written whole on Windows: the primitives beneath the shared steps
// of replacement_policy.cpp, which gather the bytes, try the names of the
// temporary and take a failed replacement back. The temporary takes the
// old file's name only once everything is written. Until then the temporary is marked for deletion,
// so that however the process ends (Ctrl-C, the window closed, killed by the task manager) the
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

#include "platform/critical_step.h"
#include "platform/files.h"
#include "platform/replacement_steps.h"
#include "platform/temporary_names.h"
#include "platform/windows/host_names.h"
#include "platform/windows/windows_errors.h"

namespace tally {

using platform::FileHandleOf;
using platform::FilePurpose;
using platform::MessageForOpenError;
using platform::OwnedDescriptor;
using platform::ShownName;
using platform::SystemError;
using platform::SystemHandleOf;

namespace {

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
    const SystemError error = platform::LastError();
    if (error != ERROR_FILE_NOT_FOUND)
      platform::RaiseOpenFailure(FilePurpose::Writing, error, where, ShownName(target));
    return old;
  }
  const OwnedDescriptor owned(SystemHandleOf(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    platform::RaiseOpenFailure(FilePurpose::Writing, platform::LastError(), where,
                               ShownName(target));
  }
  const DWORD attributes = info.dwFileAttributes;
  platform::RefuseUnfit(platform::HoldsOf(attributes, handle), platform::FileUse::Replacing, where,
                        ShownName(target));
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
ErrorMessage MessageForRefusedRename(SystemError error, const std::wstring& target) {
  if (error != ERROR_ACCESS_DENIED) return MessageForOpenError(error, FilePurpose::Writing);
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

struct ReplacementSteps::System {
  static void ReleaseName(ReplacementFile& file) {
    if (!file.old_.IsOpen()) return;
    ReleaseMutex(FileHandleOf(file.old_.get()));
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
      const SystemError error = platform::LastError();
      platform::RaiseSystemError(error == ERROR_FILE_NOT_FOUND
                                     ? ErrorMessage::PathNotFound
                                     : MessageForOpenError(error, FilePurpose::Writing),
                                 where, ShownName(platform::DirectoryOf(target)), error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(directory, &info) != 0;
    const SystemError error = platform::LastError();
    CloseHandle(directory);
    if (!known) {
      platform::RaiseOpenFailure(FilePurpose::Writing, error, where,
                                 ShownName(platform::DirectoryOf(target)));
    }

    std::wstring name = L"Global\\tallycnf-";
    AppendHex(name, info.dwVolumeSerialNumber);
    AppendHex(name, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
    AppendHex(name, HashOf(UpperCased(platform::LeafOf(target))));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
      // A mutex of that name that we may not open: another user's run.
      const SystemError createError = platform::LastError();
      platform::RaiseSystemError(createError == ERROR_ACCESS_DENIED
                                     ? ErrorMessage::PermissionDenied
                                     : MessageForOpenError(createError, FilePurpose::Writing),
                                 where, ShownName(target), createError);
    }
    OwnedDescriptor owned(SystemHandleOf(mutex));
    const DWORD waited = WaitForSingleObject(mutex, 0);
    // Abandoned: its holder ended without giving it back; it is ours now.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      platform::RaiseRefusal(ErrorMessage::PermissionDenied, where, ShownName(target),
                             platform::kInUseByAnotherRun);
    }
    file.old_ = std::move(owned);
  }

  // The attributes and access rights of the old file given to the new one.
  static void KeepOldAttributes(ReplacementFile& file, const OldFile& old, Location where) {
    const HANDLE handle = FileHandleOf(file.temporary_.get());
    if (old.attributes != 0) {
      FILE_BASIC_INFO basic{};  // times of 0 are left as they are
      basic.FileAttributes = old.attributes;
      if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        const SystemError error = platform::LastError();
        AbandonAndRaise(file, platform::MessageForWriteError(error), where, error);
      }
    }
    KeepAccessRights(handle, old.rights);
  }
};

// Takes the replacement back: the temporary goes, the old file stays.
void ReplacementSteps::Discard(ReplacementFile& file) {
  if (file.temporary_.IsOpen()) {
    // Marked again, should a failed commit have taken the mark off; the
    // handle closes with the mark set.
    MarkForDeletion(FileHandleOf(file.temporary_.get()), Deletion::Marked);
    file.temporary_ = OwnedDescriptor();
  }
  file.temporaryPath_.clear();
  System::ReleaseName(file);
  file.buffer_.clear();
}

std::string ReplacementSteps::ShownTarget(const ReplacementFile& file) {
  return ShownName(platform::WideFromUtf8(file.targetPath_));
}

int ReplacementSteps::MakerId() {
  return static_cast<int>(GetCurrentProcessId());
}

// The temporary beside the target, marked for deletion at once.
bool ReplacementSteps::CreateTemporaryBeside(ReplacementFile& file, const std::string& leaf,
                                             Location where) {
  std::wstring directory = platform::DirectoryOf(platform::WideFromUtf8(file.targetPath_));
  if (directory.back() != L'\\') directory += L'\\';
  const std::wstring candidate = directory + platform::WideFromUtf8(leaf);
  // The owner of a file may always change its access rights (WRITE_DAC);
  // shared for deletion only, for the look of a later run.
  const HANDLE handle =
      CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const SystemError error = platform::LastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    AbandonAndRaise(file, MessageForOpenError(error, FilePurpose::Writing), where, error);
  }
  file.temporary_ = OwnedDescriptor(SystemHandleOf(handle));
  file.temporaryPath_ = platform::Utf8FromWide(candidate);
  if (!MarkForDeletion(handle, Deletion::Marked)) {
    const SystemError error = platform::LastError();
    AbandonAndRaise(file, platform::MessageForWriteError(error), where, error);
  }
  return true;
}

// NTFS keeps its names in its journal: a rename is on the disk with the
// journal's next write, and there is no directory to sync.
SystemError ReplacementSteps::SyncDirectoryOf(const ReplacementFile&) {
  return 0;
}

std::string ReplacementSteps::ShownDirectory(const ReplacementFile& file) {
  return ShownName(platform::DirectoryOf(platform::WideFromUtf8(file.targetPath_)));
}

struct ReplacementSteps::Naming {
  // Gives the finished temporary the file's name: unmarked and renamed as
  // one step for the control handler, the rename tried again while a
  // reader holds the old file. 0, or the error with the temporary still
  // marked for deletion.
  static SystemError Name(ReplacementFile& file) {
    const HANDLE handle = FileHandleOf(file.temporary_.get());
    const std::wstring target = platform::WideFromUtf8(file.targetPath_);
    const platform::CriticalStep held;
    if (!MarkForDeletion(handle, Deletion::Unmarked)) return platform::LastError();
    for (int attempt = 1; !RenameOver(handle, target); ++attempt) {
      const SystemError error = platform::LastError();
      const bool holder = error == ERROR_ACCESS_DENIED || platform::IsSharingError(error);
      if (!holder || attempt >= kRenameAttempts) {
        MarkForDeletion(handle, Deletion::Marked);
        return error;
      }
      Sleep(kRenamePauseMs);
    }
    file.temporaryPath_.clear();
    return 0;
  }

  // Lets go of the named temporary and of the name's mutex: 0, or the
  // error of the close.
  static SystemError LetGo(ReplacementFile& file) {
    std::string().swap(file.buffer_);
    const int closeError = file.temporary_.Close();
    System::ReleaseName(file);
    return closeError;
  }
};

void ReplacementSteps::PutInPlace(ReplacementFile& file, Location where) {
  const SystemError error = Naming::Name(file);
  if (error != 0) {
    AbandonAndRaise(file, MessageForRefusedRename(error, platform::WideFromUtf8(file.targetPath_)),
                    where, error);
  }
  // The new file is in place; a failed close can only mean its last
  // bytes did not reach the disk.
  const SystemError closeError = Naming::LetGo(file);
  if (closeError != 0) platform::RaiseWriteFailure(closeError, where, ShownTarget(file));
}

bool ReplacementSteps::PutInPlaceQuietly(ReplacementFile& file) {
  if (Naming::Name(file) != 0) {
    Discard(file);
    return false;
  }
  (void)Naming::LetGo(file);
  return true;
}

// Windows matches names regardless of case itself: the run's name table is
// not needed.
ReplacementFile BeginReplacement(Board&, const std::string& dosName, Location where,
                                 Durability durability) {
  const std::wstring target = platform::FullHostName(dosName, FilePurpose::Writing, where).full;
  const OldFile old = LookAtOldFile(target, where);
  ReplacementFile file;
  file.targetPath_ = platform::Utf8FromWide(old.spelledTarget);
  file.durability_ = durability;
  file.targetLeaf_ = platform::Utf8FromWide(platform::LeafOf(target));
  ReplacementSteps::System::LockName(file, target, where);
  ReplacementSteps::CreateTemporary(file, where);
  ReplacementSteps::System::KeepOldAttributes(file, old, where);
  return file;
}

}  // namespace tally
