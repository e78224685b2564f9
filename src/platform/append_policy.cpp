#include "platform/append_policy.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/critical_step.h"
#include "platform/file_counts.h"
#include "platform/file_failures.h"
#include "platform/file_primitives.h"
#include "platform/files.h"
#include "platform/name_primitives.h"

namespace tally::platform {
namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::int64_t kEndSearch = 128;

// Where the run of NUL bytes that ends the searched bytes starts, or their
// end when they end in another byte. A crash in the middle of an append
// can leave the file's new length on the disk before the line's bytes,
// which then read as NUL bytes; a line is far shorter than the searched
// bytes, so their last 128 hold all of what such a crash leaves.
const char* StartOfNulTail(const char* begin, const char* end) {
  while (end != begin && end[-1] == '\0') --end;
  return end;
}

std::int64_t LengthOf(SystemHandle file, const std::string& shownName, Location where) {
  std::int64_t length = 0;
  const SystemError err = SizeOf(file, length);
  if (err != 0) RaiseReadFailure(err, where, shownName);
  return length;
}

}  // namespace

std::int64_t AppendOffset(SystemHandle file, const std::string& shownName, Location where) {
  const std::int64_t length = LengthOf(file, shownName, where);
  const std::int64_t tailStart = std::max<std::int64_t>(0, length - kEndSearch);
  char tail[kEndSearch];
  std::size_t got = 0;
  const SystemError err =
      ReadAllAt(file, tailStart, tail, BufferSize(length - tailStart, where), got);
  if (err != 0) RaiseReadFailure(err, where, shownName);
  const char* begin = tail;
  const char* end = tail + got;
  // A Ctrl-Z always lies before a NUL tail, which holds none: the first
  // Ctrl-Z, else the tail of NUL bytes, else the end.
  const char* ctrlZ = std::find(begin, end, kCtrlZ);
  const char* start = ctrlZ != end ? ctrlZ : StartOfNulTail(begin, end);
  return tailStart + (start - begin);
}

std::int64_t AppendInPlace(SystemHandle file, std::int64_t writeOffset, std::string_view bytes,
                           const std::string& shownName, Location where) {
  // What lies from the write offset to the end (the Ctrl-Z and what follows
  // it): the bytes that a failed write must put back.
  const std::int64_t oldLength = LengthOf(file, shownName, where);
  std::string behind(BufferSize(std::max<std::int64_t>(0, oldLength - writeOffset), where), '\0');
  std::size_t got = 0;
  const SystemError readErr = ReadAllAt(file, writeOffset, behind.data(), behind.size(), got);
  if (readErr != 0) RaiseReadFailure(readErr, where, shownName);
  behind.resize(got);

  const std::int64_t newLength = writeOffset + FileCount(bytes.size(), where);
  // An end of the process between the write and the cut would leave the
  // old bytes behind the new line.
  const CriticalStep step;
  SystemError err = WriteAllAt(file, writeOffset, bytes.data(), bytes.size());
  // The file ends with the new bytes: whatever lay behind them goes. A
  // write that reached the end already gave the file its new length; a
  // cut then would only make the system commit that length once more,
  // possibly ahead of the bytes.
  if (err == 0 && oldLength > newLength) err = CutAt(file, newLength);
  if (err != 0) {
    // Put the file back as it was; its old bytes always fitted. Should that
    // fail too, the first failure is still the one reported.
    WriteAllAt(file, writeOffset, behind.data(), behind.size());
    CutAt(file, oldLength);
    RaiseWriteFailure(err, where, shownName);
  }
  return newLength;
}

}  // namespace tally::platform

namespace tally {

using platform::FilePurpose;

// The run log's steps, in one order on every system: the name found and a
// link or anything else but a file at it refused; a missing file made with
// no name where the system allows it, else at its name; a file at the name
// opened and checked as the lookup checks a name, locked, and its writing
// offset found. The first append to a file with no name writes its bytes,
// puts them on the disk and only then links it at its name, so that no run
// leaves the name empty or pointing at bytes the disk does not hold.
struct AppendSteps {
  // How often the name is looked up again when other files keep taking it
  // between the look and the making of this run's file.
  static constexpr int kLooksAgain = 2;

  [[noreturn]] static void Raise(const AppendFile& file, platform::FileStep step,
                                 platform::SystemError err, Location where) {
    platform::RaiseFileFailure(step, FilePurpose::Writing, err, where, file.shownName_);
  }

  // Whether a file is at the name, or nothing.
  enum class AtTheName { AFile, Nothing };

  // Looks the name up: reports name the file found, and what it holds is
  // judged as the log's.
  static AtTheName Find(AppendFile& file, Location where) {
    platform::FoundFile found =
        platform::FindFile(*file.board_, file.dosName_, platform::FileUse::Appending);
    if (found.failure.Failed()) {
      platform::RaiseNamedFailure(found.failure, FilePurpose::Writing, where);
    }
    file.shownName_ = std::move(found.shownName);
    file.place_ = std::move(found.place);
    return found.missing ? AtTheName::Nothing : AtTheName::AFile;
  }

  // Opens the file that the lookup found, or makes it where it found
  // nothing, locks it and finds where writing starts. A name that another
  // file took after the look is looked up again, so that what is there is
  // looked at, checked and refused exactly as the lookup does it for any
  // name, and never opened unlooked-at.
  static void OpenNamed(AppendFile& file, AtTheName at, Location where) {
    for (int looks = 0; at == AtTheName::Nothing; ++looks) {
      platform::NamedFailure failed;
      switch (platform::MakeToAppend(*file.place_, file.shownName_, file.fd_, failed)) {
        case platform::MakeOutcome::Made: break;
        case platform::MakeOutcome::NameTaken:
          if (looks == kLooksAgain)
            platform::RaiseNamedFailure(failed, FilePurpose::Writing, where);
          at = Find(file, where);
          continue;
        case platform::MakeOutcome::Failed:
          platform::RaiseNamedFailure(failed, FilePurpose::Writing, where);
      }
      break;
    }
    if (!file.fd_.IsOpen()) {
      if (const platform::NamedFailure failed =
              platform::OpenToAppend(*file.place_, file.shownName_, file.fd_);
          failed.Failed()) {
        platform::RaiseNamedFailure(failed, FilePurpose::Writing, where);
      }
    }
    if (const platform::SystemError err = platform::LockAgainstOtherRuns(file.fd_.get()); err != 0)
      Raise(file, platform::FileStep::Lock, err, where);
    file.writeOffset_ = platform::AppendOffset(file.fd_.get(), file.shownName_, where);
  }

  // Writes the first bytes of a file that has no name yet, puts them on
  // the disk and links the file at its name. False when the system would
  // not link it (the name appeared meanwhile, or no way to link an unnamed
  // file is open here): the file at the name is then found and opened as
  // any other, for the bytes to be appended to it.
  static bool AppendUnnamed(AppendFile& file, std::string_view bytes, Location where) {
    // Held from the start as a file at its name is: the name, once linked,
    // leads to a file this run already holds.
    platform::SystemError err = platform::LockAgainstOtherRuns(file.fd_.get());
    if (err != 0) Raise(file, platform::FileStep::Lock, err, where);
    err = platform::WriteAllAt(file.fd_.get(), 0, bytes.data(), bytes.size());
    if (err == 0) err = platform::SyncData(file.fd_.get());
    if (err != 0) Raise(file, platform::FileStep::Write, err, where);
    const platform::LinkOutcome linked = platform::LinkUnnamed(*file.place_, file.fd_.get(), err);
    file.unnamed_ = false;
    switch (linked) {
      case platform::LinkOutcome::Linked: break;
      case platform::LinkOutcome::NameMissing:
        file.fd_ = platform::OwnedDescriptor();
        OpenNamed(file, AtTheName::Nothing, where);
        return false;
      case platform::LinkOutcome::NameTaken:
        file.fd_ = platform::OwnedDescriptor();
        OpenNamed(file, Find(file, where), where);
        return false;
      case platform::LinkOutcome::Failed: Raise(file, platform::FileStep::Link, err, where);
    }
    file.writeOffset_ = platform::FileCount(bytes.size(), where);
    err = platform::SyncDirectoryOf(*file.place_);
    if (err != 0) Raise(file, platform::FileStep::Sync, err, where);
    return true;
  }
};

AppendFile OpenForAppending(Board& board, const std::string& dosName, Location where) {
  AppendFile file;
  file.board_ = &board;
  file.dosName_ = dosName;
  const AppendSteps::AtTheName at = AppendSteps::Find(file, where);
  if (at == AppendSteps::AtTheName::AFile) {
    AppendSteps::OpenNamed(file, at, where);
    return file;
  }
  if (const platform::StepFailure failure = platform::OpenUnnamed(*file.place_, file.fd_);
      failure.Failed()) {
    platform::RaiseStepFailure(failure, FilePurpose::Writing, where, file.shownName_);
  }
  file.unnamed_ = file.fd_.IsOpen();
  if (!file.unnamed_) AppendSteps::OpenNamed(file, at, where);
  platform::RecordMadeName(board, *file.place_);
  return file;
}

void AppendBytes(AppendFile& file, std::string_view bytes, Location where) {
  if (file.unnamed_ && AppendSteps::AppendUnnamed(file, bytes, where)) return;
  file.writeOffset_ =
      platform::AppendInPlace(file.fd_.get(), file.writeOffset_, bytes, file.shownName_, where);
}

// The appended bytes are on the disk before the run goes on to report its
// success. A file that never had bytes has no name and goes with its
// close: there is nothing of it to put on the disk.
void CloseAppend(AppendFile& file, Location where) {
  if (!file.fd_.IsOpen()) return;
  platform::SystemError err = file.unnamed_ ? 0 : platform::SyncData(file.fd_.get());
  const platform::SystemError closeErr = file.fd_.Close();
  if (err == 0) err = closeErr;
  if (err != 0) platform::RaiseWriteFailure(err, where, file.shownName_);
}

}  // namespace tally
