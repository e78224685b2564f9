// A replacement of a whole file, in one order on every system: the name is
// found and what it holds looked at, and a use that its contents refuse
// ends there; the name is held against a second writer; the temporary is
// made beside it (with no name where the name does not exist yet and the
// system allows it, else under the first free one of a number of names)
// and given what the old file lends a new one; the bytes are gathered and
// written in pieces; once they are on the disk the temporary takes the
// name, and what the replacement held is let go. A failure anywhere takes
// the replacement back and is reported here, from the one table of
// file_failures.h, naming the file as the operator knows it, never the
// temporary.
#include "platform/replacement_file.h"

#include <cstdint>

#include "platform/critical_step.h"
#include "platform/file_primitives.h"
#include "platform/replacement_policy.h"
#include "platform/replacement_primitives.h"
#include "platform/replacement_sequence.h"
#include "platform/temporary_names.h"

namespace tally {

using platform::Creation;
using platform::LinkRefusal;
using platform::ReplacementPrimitives;
using platform::ReplacementSequence;

using platform::FilePurpose;
using platform::FileStep;
using platform::NameHolds;
using platform::StepFailure;
using platform::SystemError;

bool ReplacementSequence::IsUnnamed(const ReplacementFile& file) {
  return file.temporary_.IsOpen() && file.temporaryLeaf_.empty();
}

bool ReplacementSequence::IsPlaced(const ReplacementFile& file) {
  return file.finished_ && !file.temporary_.IsOpen();
}

void ReplacementSequence::Discard(ReplacementFile& file) {
  // The temporary's name goes while its lock and the name's hold still
  // stand, so that no other run takes either for its own meanwhile.
  ReplacementPrimitives::RemoveTemporary(file);
  file.temporaryLeaf_.clear();
  file.temporary_ = platform::OwnedDescriptor();
  ReplacementPrimitives::LetGoOfHold(file);
  file.buffer_.clear();
}

void ReplacementSequence::Abandon(ReplacementFile& file, const StepFailure& failure,
                                  Location where) {
  const std::string shown =
      failure.step == FileStep::Enter ? file.shown_.directory : file.shown_.file;
  Discard(file);
  file.written_ = file.finished_ = false;
  platform::RaiseStepFailure(failure, FilePurpose::Writing, where, shown);
}

NameHolds ReplacementSequence::FindAndHold(ReplacementFile& file, Location where) {
  NameHolds holds = NameHolds::Nothing;
  const StepFailure found =
      ReplacementPrimitives::FindTarget(file, *file.board_, file.dosName_, holds);
  if (found.Failed()) {
    Discard(file);
    platform::RaiseStepFailure(found, FilePurpose::Writing, where, file.shown_.file);
  }
  if (const auto refusal = platform::RefusalFor(holds, platform::FileUse::Replacing)) {
    Abandon(file, {FileStep::Look, 0, *refusal}, where);
  }
  const StepFailure held = ReplacementPrimitives::HoldName(file, holds);
  if (held.Failed()) Abandon(file, held, where);
  return holds;
}

void ReplacementSequence::CreateNamed(ReplacementFile& file, Location where) {
  const int maker = ReplacementPrimitives::MakerId();
  for (unsigned attempt = 0; attempt < platform::kTemporaryNameAttempts; ++attempt) {
    const std::string leaf = platform::TemporaryLeafFor(file.targetLeaf_, maker, attempt);
    Creation created;
    {
      // An ending between the creation and what removes the file on an
      // ending (the handler's record, the system's mark) would leave it.
      const platform::CriticalStep step;
      created = ReplacementPrimitives::CreateNamed(file, leaf);
    }
    if (created.failure.Failed()) Abandon(file, created.failure, where);
    if (created.made) return;
  }
  Abandon(file, {FileStep::Create, 0, platform::kNoTemporaryName}, where);
}

void ReplacementSequence::CreateTemporary(ReplacementFile& file, Ways ways, Location where) {
  bool made = false;
  if (ways == Ways::UnnamedWhereAllowed) {
    const Creation unnamed = ReplacementPrimitives::CreateUnnamed(file);
    if (unnamed.failure.Failed()) Abandon(file, unnamed.failure, where);
    made = unnamed.made;
  }
  if (!made) CreateNamed(file, where);
  const StepFailure kept = ReplacementPrimitives::KeepAttributes(file);
  if (kept.Failed()) Abandon(file, kept, where);
}

void ReplacementSequence::WriteBuffer(ReplacementFile& file, Location where) {
  const SystemError err =
      platform::WriteAllHere(file.temporary_.get(), file.buffer_.data(), file.buffer_.size());
  if (err != 0) Abandon(file, {FileStep::Write, err, {}}, where);
  file.buffer_.clear();
}

std::string ReplacementSequence::ReadBack(ReplacementFile& file, Location where) {
  std::string bytes;
  const StepFailure read = ReplacementPrimitives::ReadBack(file, bytes);
  if (read.Failed()) Abandon(file, read, where);
  return bytes;
}

void ReplacementSequence::TakeNamedWay(ReplacementFile& file, LinkRefusal refusal, Location where) {
  std::string bytes = ReadBack(file, where);
  file.temporary_ = platform::OwnedDescriptor();
  file.written_ = file.finished_ = false;
  if (refusal == LinkRefusal::NameTaken) FindAndHold(file, where);
  CreateTemporary(file, Ways::NamedOnly, where);
  file.buffer_ = std::move(bytes);
  FinishReplacement(file, where);
}

void ReplacementSequence::WriteOut(ReplacementFile& file, const ReplacementFile* before,
                                   Location where) {
  if (file.written_ || !file.temporary_.IsOpen()) return;
  WriteBuffer(file, where);
  // Its room goes back now: a batch holds many replacements at once.
  std::string().swap(file.buffer_);
  file.disk_ = before != nullptr && ReplacementPrimitives::InOneDirectory(*before, file)
                   ? before->disk_
                   : platform::DiskWayOf(file.temporary_.get());
  if (file.disk_ != platform::DiskWay::InMemory) {
    const SystemError err = platform::StartWriteBack(file.temporary_.get());
    if (err != 0) Abandon(file, {FileStep::Write, err, {}}, where);
  }
  file.written_ = true;
}

SystemError ReplacementSequence::LetGoOfNamed(ReplacementFile& file) {
  file.temporaryLeaf_.clear();
  std::string().swap(file.buffer_);
  const SystemError closed = file.temporary_.Close();
  ReplacementPrimitives::LetGoOfHold(file);
  return closed;
}

void ReplacementSequence::PutInPlace(ReplacementFile& file, Location where) {
  bool linked = IsUnnamed(file);
  LinkRefusal refusal = LinkRefusal::None;
  StepFailure named = ReplacementPrimitives::NameTemporary(file, refusal);
  if (refusal != LinkRefusal::None) {
    linked = false;
    TakeNamedWay(file, refusal, where);
    named = ReplacementPrimitives::NameTemporary(file, refusal);
  }
  if (named.Failed()) Abandon(file, named, where);
  const SystemError closed = LetGoOfNamed(file);
  if (closed != 0) {
    // A linked name is this run's own; a file that may not be whole does
    // not stay under it.
    if (linked) {
      ReplacementPrimitives::RemoveName(file);
      file.finished_ = false;
    }
    platform::RaiseFileFailure(FileStep::Close, FilePurpose::Writing, closed, where,
                               file.shown_.file);
  }
}

bool ReplacementSequence::PutInPlaceQuietly(ReplacementFile& file) {
  LinkRefusal refusal = LinkRefusal::None;
  const StepFailure named = ReplacementPrimitives::NameTemporary(file, refusal);
  if (named.Failed() || refusal != LinkRefusal::None) {
    Discard(file);
    return false;
  }
  (void)LetGoOfNamed(file);
  return true;
}

void ReplacementSequence::SyncDirectory(ReplacementFile& file, Location where) {
  const SystemError err = ReplacementPrimitives::SyncDirectoryOf(file);
  if (err != 0) {
    platform::RaiseFileFailure(FileStep::Sync, FilePurpose::Writing, err, where,
                               file.shown_.directory);
  }
}

ReplacementFile::~ReplacementFile() {
  ReplacementSequence::Discard(*this);
}

ReplacementFile BeginReplacement(Board& board, const std::string& dosName, Location where,
                                 Durability durability) {
  ReplacementFile file;
  file.board_ = &board;
  file.dosName_ = dosName;
  file.durability_ = durability;
  const NameHolds holds = ReplacementSequence::FindAndHold(file, where);
  using Ways = ReplacementSequence::Ways;
  ReplacementSequence::CreateTemporary(
      file, holds == NameHolds::Nothing ? Ways::UnnamedWhereAllowed : Ways::NamedOnly, where);
  return file;
}

void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where) {
  file.buffer_.append(bytes);
  // An unnamed file is written whole when it is finished, so that a
  // failure before then has made nothing on the disk.
  if (file.buffer_.size() >= platform::kReplacementBufferSize &&
      !ReplacementSequence::IsUnnamed(file)) {
    ReplacementSequence::WriteBuffer(file, where);
  }
}

void FinishReplacement(ReplacementFile& file, Location where) {
  if (file.finished_ || !file.temporary_.IsOpen()) return;
  ReplacementSequence::WriteOut(file, nullptr, where);
  // The wait reports what the write-back met, as a close would on a file
  // system that reports only then (NFS).
  const SystemError err = platform::SyncData(file.temporary_.get());
  if (err != 0) ReplacementSequence::Abandon(file, {FileStep::Sync, err, {}}, where);
  file.finished_ = true;
}

void CommitReplacement(ReplacementFile& file, Location where) {
  FinishReplacement(file, where);
  ReplacementSequence::PutInPlace(file, where);
  if (file.durability_ == Durability::Synced) ReplacementSequence::SyncDirectory(file, where);
}

}  // namespace tally
