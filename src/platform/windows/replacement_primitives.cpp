// The calls beneath a replacement of a whole file on Windows
// (replacement_primitives.h). Each gives back what it met; the shared
// sequence decides what that means and reports it.
//
// The temporary is marked for deletion from its creation until it takes
// the old file's name, so that however the process ends (Ctrl-C, the
// window closed, killed by the task manager) the system removes it; any
// failure leaves the old file as it was. The temporary is renamed through
// its own handle, so it is never closed and left by name alone.
//
// Windows refuses to replace a file that a handle holds open, so the old
// file is never held while it is replaced. Two runs are kept from writing
// the same file by a named mutex instead, which the system releases when
// its holder ends; it is named after the directory's identity (volume and
// file index) and the upper-cased file name, so that every spelling of the
// path (another drive letter by SUBST, a share) finds the same one.
#include "platform/replacement_primitives.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

#include "platform/critical_step.h"
#include "platform/windows/host_names.h"
#include "platform/windows/windows_errors.h"

namespace tally {

using platform::Creation;
using platform::LinkRefusal;
using platform::ReplacementPrimitives;

using platform::FileHandleOf;
using platform::FilePurpose;
using platform::FileStep;
using platform::NameHolds;
using platform::OwnedDescriptor;
using platform::ShownName;
using platform::StepFailure;
using platform::SystemError;
using platform::SystemHandleOf;

namespace {

struct LocalFreeing {
  void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeing>;

}  // namespace

// The full name for the system's calls, and what an old regular file at
// it lends the new one.
struct ReplacementFile::SystemPart {
  std::wstring target;
  NameHolds holds = NameHolds::Nothing;
  DWORD attributes = 0;       // those the new file keeps
  SecurityDescriptor rights;  // its access rights, when readable
};

void ReplacementFile::SystemPartDeleter::operator()(SystemPart* part) const {
  delete part;
}

namespace {

// A reader (the board showing a listing to a caller) may hold the old file
// for a moment; the rename is tried again for about a second.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePauseMs = 50;

// The attributes a new file takes over from the old one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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
// holds the name; a lack of rights is a refused rename like any other.
StepFailure RefusedRename(SystemError error, const std::wstring& target) {
  if (error != ERROR_ACCESS_DENIED) return {FileStep::Rename, error, {}};
  const HANDLE probe =
      CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return {
        GetLastError() == ERROR_SHARING_VIOLATION ? FileStep::Hold : FileStep::Rename, error, {}};
  }
  CloseHandle(probe);
  return {FileStep::Hold, error, {}};
}

// The name as its directory spells it, whatever the case it was asked for
// in; the name itself where the directory cannot tell.
std::wstring SpelledName(const std::wstring& target) {
  WIN32_FIND_DATAW entry{};
  const HANDLE found = FindFirstFileW(target.c_str(), &entry);
  if (found == INVALID_HANDLE_VALUE) return target;
  FindClose(found);
  std::wstring spelled = platform::DirectoryOf(target);
  if (spelled.back() != L'\\') spelled += L'\\';
  return spelled + entry.cFileName;
}

}  // namespace

// Windows matches names regardless of case itself: the run's name table is
// not needed. What the name holds is looked at without following a link: a
// link there is replaced as a name, its target untouched.
StepFailure ReplacementPrimitives::FindTarget(ReplacementFile& file, Board&,
                                              const std::string& dosName, NameHolds& holds) {
  platform::HostName host;
  if (const StepFailure formed = platform::FormHostName(dosName, host); formed.Failed()) {
    file.shown_.file = ShownName(host.shown);
    return formed;
  }
  const std::wstring& target = host.full;
  file.shown_.file = ShownName(target);
  file.shown_.directory = ShownName(platform::DirectoryOf(target));
  file.targetLeaf_ = platform::Utf8FromWide(platform::LeafOf(target));
  auto part = std::unique_ptr<ReplacementFile::SystemPart, ReplacementFile::SystemPartDeleter>(
      new ReplacementFile::SystemPart);
  part->target = target;
  holds = NameHolds::Nothing;
  const HANDLE handle =
      CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const SystemError error = platform::LastError();
    if (error != ERROR_FILE_NOT_FOUND) return {FileStep::Open, error, {}};
    file.system_ = std::move(part);
    return {};
  }
  const OwnedDescriptor owned(SystemHandleOf(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info))
    return {FileStep::Open, platform::LastError(), {}};
  holds = platform::HoldsOf(info.dwFileAttributes, handle);
  part->holds = holds;
  if (holds == NameHolds::WritableFile) {
    part->attributes = info.dwFileAttributes & kKeptAttributes;
    PSECURITY_DESCRIPTOR rights = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &rights) == ERROR_SUCCESS) {
      part->rights.reset(rights);
    }
  }
  file.system_ = std::move(part);
  return {};
}

// The mutex of the name in its directory, taken and held in hold_; a run
// that holds it already holds the name, as a locked file would. The new
// file then takes the name as the directory spells it.
StepFailure ReplacementPrimitives::HoldName(ReplacementFile& file, NameHolds holds) {
  const std::wstring& target = file.system_->target;
  const std::wstring directoryName = platform::DirectoryOf(target);
  const HANDLE directory = CreateFileW(directoryName.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return {FileStep::Enter, platform::LastError(), {}};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(directory, &info) != 0;
  const SystemError error = platform::LastError();
  CloseHandle(directory);
  if (!known) return {FileStep::Enter, error, {}};

  std::wstring name = L"Global\\tallycnf-";
  AppendHex(name, info.dwVolumeSerialNumber);
  AppendHex(name, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
  AppendHex(name, HashOf(UpperCased(platform::LeafOf(target))));
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    // A mutex of that name that we may not open: another user's run.
    const SystemError createError = platform::LastError();
    return {createError == ERROR_ACCESS_DENIED ? FileStep::Hold : FileStep::Open, createError, {}};
  }
  OwnedDescriptor owned(SystemHandleOf(mutex));
  const DWORD waited = WaitForSingleObject(mutex, 0);
  // Abandoned: its holder ended without giving it back; it is ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    return {FileStep::Hold, 0, platform::kInUseByAnotherRun};
  }
  file.hold_ = std::move(owned);
  if (holds != NameHolds::Nothing) {
    file.system_->target = SpelledName(target);
    file.shown_.file = ShownName(file.system_->target);
  }
  return {};
}

// Windows makes no file without a name: the temporary is always named.
Creation ReplacementPrimitives::CreateUnnamed(ReplacementFile&) {
  return {};
}

// The temporary beside the target, marked for deletion at once.
Creation ReplacementPrimitives::CreateNamed(ReplacementFile& file, const std::string& leaf) {
  std::wstring directory = platform::DirectoryOf(file.system_->target);
  if (directory.back() != L'\\') directory += L'\\';
  const std::wstring candidate = directory + platform::WideFromUtf8(leaf);
  // The owner of a file may always change its access rights (WRITE_DAC);
  // shared for deletion only, for the look of a later run.
  const HANDLE handle =
      CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const SystemError error = platform::LastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return {};
    return {false, {FileStep::Create, error, {}}};
  }
  file.temporary_ = OwnedDescriptor(SystemHandleOf(handle));
  file.temporaryLeaf_ = leaf;
  if (!MarkForDeletion(handle, Deletion::Marked)) {
    return {true, {FileStep::Write, platform::LastError(), {}}};
  }
  return {true, {}};
}

// The attributes and access rights of the old file given to the new one.
StepFailure ReplacementPrimitives::KeepAttributes(ReplacementFile& file) {
  const ReplacementFile::SystemPart& part = *file.system_;
  const HANDLE handle = FileHandleOf(file.temporary_.get());
  if (part.attributes != 0) {
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    basic.FileAttributes = part.attributes;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
      return {FileStep::Write, platform::LastError(), {}};
    }
  }
  KeepAccessRights(handle, part.rights);
  return {};
}

// Unmarked and renamed as one step for the control handler, the rename
// tried again while a reader holds the old file; a failure leaves the
// temporary marked for deletion again.
StepFailure ReplacementPrimitives::NameTemporary(ReplacementFile& file, LinkRefusal& refusal) {
  refusal = LinkRefusal::None;
  const HANDLE handle = FileHandleOf(file.temporary_.get());
  const std::wstring& target = file.system_->target;
  const platform::CriticalStep held;
  if (!MarkForDeletion(handle, Deletion::Unmarked)) {
    return RefusedRename(platform::LastError(), target);
  }
  for (int attempt = 1; !RenameOver(handle, target); ++attempt) {
    const SystemError error = platform::LastError();
    const bool holder = error == ERROR_ACCESS_DENIED || platform::IsSharingError(error);
    if (!holder || attempt >= kRenameAttempts) {
      MarkForDeletion(handle, Deletion::Marked);
      return RefusedRename(error, target);
    }
    Sleep(kRenamePauseMs);
  }
  return {};
}

// Never asked for: no temporary here is without a name.
StepFailure ReplacementPrimitives::ReadBack(ReplacementFile&, std::string&) {
  return {};
}

// Marked again, should a failed commit have taken the mark off; the
// handle then closes with the mark set.
void ReplacementPrimitives::RemoveTemporary(ReplacementFile& file) {
  if (file.temporary_.IsOpen())
    MarkForDeletion(FileHandleOf(file.temporary_.get()), Deletion::Marked);
}

// Nothing is ever linked at the name here.
void ReplacementPrimitives::RemoveName(ReplacementFile&) {}

void ReplacementPrimitives::LetGoOfHold(ReplacementFile& file) {
  if (!file.hold_.IsOpen()) return;
  ReleaseMutex(FileHandleOf(file.hold_.get()));
  file.hold_ = OwnedDescriptor();
}

// NTFS keeps its names in its journal: a rename is on the disk with the
// journal's next write, and there is no directory to sync.
SystemError ReplacementPrimitives::SyncDirectoryOf(const ReplacementFile&) {
  return 0;
}

bool ReplacementPrimitives::InOneDirectory(const ReplacementFile& one,
                                           const ReplacementFile& other) {
  return platform::DirectoryOf(one.system_->target) == platform::DirectoryOf(other.system_->target);
}

int ReplacementPrimitives::MakerId() {
  return static_cast<int>(GetCurrentProcessId());
}

}  // namespace tally
