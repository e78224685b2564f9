#include "platform/append_file.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/append_in_place.h"
#include "platform/critical_step.h"
#include "platform/file_counts.h"
#include "platform/file_failures.h"
#include "platform/file_primitives.h"
#include "platform/name_primitives.h"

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
      const platform::MakeOutcome made =
          platform::MakeToAppend(*file.board_, *file.place_, file.shownName_, file.fd_, failed);
      if (made == platform::MakeOutcome::Made) break;
      if (made == platform::MakeOutcome::Failed || looks == kLooksAgain) {
        platform::RaiseNamedFailure(failed, FilePurpose::Writing, where);
      }
      at = Find(file, where);
    }
    if (!file.fd_.IsOpen()) {
      if (const platform::NamedFailure failed =
              platform::OpenToAppend(*file.board_, *file.place_, file.shownName_, file.fd_);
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
