// A replacement of a whole file, as every system makes it: the bytes are
// gathered and written in pieces to a temporary beside the file, under the
// first free one of a number of names; the temporary takes the file's
// name only once everything is on the disk; a failure takes the replacement
// back and names the file to be replaced, never the temporary. Batches of
// replacements start the write-back of all their files before waiting for
// any, and sync their directory once, after their last rename.
#include "platform/replacement_policy.h"

#include <algorithm>

#include "platform/critical_step.h"
#include "platform/file_primitives.h"
#include "platform/replacement_steps.h"
#include "platform/temporary_names.h"

namespace tally {

bool ReplacementSteps::IsUnnamed(const ReplacementFile& file) {
  return file.temporary_.IsOpen() && file.temporaryPath_.empty();
}

void ReplacementSteps::AbandonAndRaise(ReplacementFile& file, ErrorMessage message, Location where,
                                       platform::SystemError err) {
  const std::string target = ShownTarget(file);
  Discard(file);
  file.written_ = file.finished_ = false;
  platform::RaiseSystemError(message, where, target, err);
}

void ReplacementSteps::AbandonAndRefuse(ReplacementFile& file, Location where,
                                        std::string_view reason) {
  const std::string target = ShownTarget(file);
  Discard(file);
  file.written_ = file.finished_ = false;
  platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, target, reason);
}

void ReplacementSteps::WriteBuffer(ReplacementFile& file, Location where) {
  const platform::SystemError err =
      platform::WriteAllHere(file.temporary_.get(), file.buffer_.data(), file.buffer_.size());
  if (err != 0) AbandonAndRaise(file, platform::MessageForWriteError(err), where, err);
  file.buffer_.clear();
}

void ReplacementSteps::CreateTemporary(ReplacementFile& file, Location where) {
  const int maker = MakerId();
  for (unsigned attempt = 0; attempt < platform::kTemporaryNameAttempts; ++attempt) {
    const std::string leaf = platform::TemporaryLeafFor(file.targetLeaf_, maker, attempt);
    if (CreateTemporaryBeside(file, leaf, where)) return;
  }
  AbandonAndRefuse(file, where, platform::kNoTemporaryName);
}

void ReplacementSteps::WriteOut(ReplacementFile& file, const ReplacementFile* before,
                                Location where) {
  if (file.written_ || !file.temporary_.IsOpen()) return;
  WriteBuffer(file, where);
  // Its room goes back now: a batch holds many replacements at once.
  std::string().swap(file.buffer_);
  file.inMemory_ = before != nullptr && SameDirectory(*before, file)
                       ? before->inMemory_
                       : platform::KeepsFilesInMemory(file.temporary_.get());
  if (!file.inMemory_) {
    const platform::SystemError err = platform::StartWriteBack(file.temporary_.get());
    if (err != 0) AbandonAndRaise(file, platform::MessageForWriteError(err), where, err);
  }
  file.written_ = true;
}

void ReplacementSteps::SyncBatch(ReplacementBatch& batch, Location where) {
  bool systemSynced = false;
  for (std::size_t i = 0; i < batch.files_.size(); ++i) {
    ReplacementFile& file = batch.files_[i].file;
    if (file.finished_ || !file.temporary_.IsOpen()) continue;
    // The files of one directory lie on one file system.
    if (i == 0 || !SameDirectory(batch.files_[i - 1].file, file)) {
      platform::SystemError err = 0;
      systemSynced = platform::SyncFileSystemOf(file.temporary_.get(), err);
      if (err != 0) AbandonAndRaise(file, platform::MessageForWriteError(err), where, err);
    }
    if (!systemSynced) {
      FinishReplacement(file, where);
      continue;
    }
    // In memory alone, the sync of the whole has left nothing to wait for.
    if (!file.inMemory_) {
      const platform::SystemError err = platform::WaitForWriteBack(file.temporary_.get());
      if (err != 0) AbandonAndRaise(file, platform::MessageForWriteError(err), where, err);
    }
    file.finished_ = true;
  }
}

void ReplacementSteps::SyncDirectory(ReplacementFile& file, Location where) {
  const platform::SystemError err = SyncDirectoryOf(file);
  if (err != 0) platform::RaiseWriteFailure(err, where, ShownDirectory(file));
}

namespace {

// Whether the file is on the disk, or can be put there now without a
// failure; a file taken back is not.
bool SyncedQuietly(const platform::OwnedDescriptor& temporary) {
  return temporary.IsOpen() && platform::SyncData(temporary.get()) == 0;
}

}  // namespace

bool ReplacementSteps::SameDirectory(const ReplacementFile& one, const ReplacementFile& other) {
  return one.directoryFd_ == other.directoryFd_;
}

bool ReplacementSteps::IsPlaced(const ReplacementFile& file) {
  return file.finished_ && !file.temporary_.IsOpen();
}

// Pair by pair in order, as long as both files of a pair reach the disk and
// take their names: the pair that fails stays old, and so do all after it,
// which their destructors take back. Files placed before are passed over.
void ReplacementSteps::PutFinishedPairsInPlace(ReplacementBatch& batch) {
  std::vector<ReplacementBatch::Entry>& files = batch.files_;
  // Past a file whose commit failed, nothing more is put in place.
  const std::size_t end = batch.placing_ == ReplacementBatch::kNotPlacing
                              ? files.size()
                              : std::min(files.size(), batch.placing_ + 1);
  for (std::size_t i = 0; i + 1 < end; i += 2) {
    ReplacementFile& first = files[i].file;
    ReplacementFile& second = files[i + 1].file;
    if (IsPlaced(first) && IsPlaced(second)) continue;
    const bool ready = (first.finished_ || SyncedQuietly(first.temporary_)) &&
                       (second.finished_ || SyncedQuietly(second.temporary_));
    if (!ready) break;
    first.finished_ = second.finished_ = true;
    if (!IsPlaced(first) && !PutInPlaceQuietly(first)) break;
    if (!PutInPlaceQuietly(second)) break;
  }
  std::size_t placed = 0;
  while (placed < files.size() && IsPlaced(files[placed].file)) ++placed;
  for (std::size_t i = 0; i < placed; ++i) {
    if (i + 1 == placed || !SameDirectory(files[i + 1].file, files[i].file)) {
      (void)SyncDirectoryOf(files[i].file);
    }
  }
  files.clear();
}

ReplacementBatch::ReplacementBatch() {
  // Every pair's room is there before the first is added, so that adding
  // one never fails halfway.
  files_.reserve(2 * kPairs);
}

ReplacementBatch::~ReplacementBatch() {
  ReplacementSteps::PutFinishedPairsInPlace(*this);
}

ReplacementFile BeginReplacement(ReplacementBatch& batch, Board& board, const std::string& dosName,
                                 Location where) {
  if (!batch.hold_) batch.hold_ = std::make_unique<platform::CriticalStep>();
  return BeginReplacement(board, dosName, where, Durability::Regenerated);
}

void AddPairToBatch(ReplacementBatch& batch, ReplacementFile&& first, Location firstCommit,
                    ReplacementFile&& second, Location secondCommit, Location where) {
  const ReplacementFile* before = batch.files_.empty() ? nullptr : &batch.files_.back().file;
  ReplacementSteps::WriteOut(first, before, where);
  ReplacementSteps::WriteOut(second, &first, where);
  batch.files_.push_back({std::move(first), firstCommit});
  batch.files_.push_back({std::move(second), secondCommit});
}

void CommitBatch(ReplacementBatch& batch, Location where) {
  // Every temporary is made and recorded: an ending may come now, and its
  // handler removes them.
  batch.hold_.reset();
  ReplacementSteps::SyncBatch(batch, where);
  for (std::size_t i = 0; i < batch.files_.size(); ++i) {
    batch.placing_ = i;
    ReplacementSteps::PutInPlace(batch.files_[i].file, batch.files_[i].commitWhere);
  }
  batch.placing_ = ReplacementBatch::kNotPlacing;
  for (std::size_t i = 0; i < batch.files_.size(); ++i) {
    const bool last = i + 1 == batch.files_.size();
    if (last || !ReplacementSteps::SameDirectory(batch.files_[i + 1].file, batch.files_[i].file)) {
      ReplacementSteps::SyncDirectory(batch.files_[i].file, batch.files_[i].commitWhere);
    }
  }
  batch.files_.clear();
}

ReplacementFile::~ReplacementFile() {
  ReplacementSteps::Discard(*this);
}

void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where) {
  file.buffer_.append(bytes);
  // An unnamed file is written whole when it is finished, so that a
  // failure before then has made nothing on the disk.
  if (file.buffer_.size() >= platform::kReplacementBufferSize &&
      !ReplacementSteps::IsUnnamed(file)) {
    ReplacementSteps::WriteBuffer(file, where);
  }
}

void FinishReplacement(ReplacementFile& file, Location where) {
  if (file.finished_ || !file.temporary_.IsOpen()) return;
  ReplacementSteps::WriteOut(file, nullptr, where);
  // The wait reports what the write-back met, as a close would on a file
  // system that reports only then (NFS).
  const platform::SystemError err = platform::SyncData(file.temporary_.get());
  if (err != 0) {
    ReplacementSteps::AbandonAndRaise(file, platform::MessageForWriteError(err), where, err);
  }
  file.finished_ = true;
}

void CommitReplacement(ReplacementFile& file, Location where) {
  FinishReplacement(file, where);
  ReplacementSteps::PutInPlace(file, where);
  if (file.durability_ == Durability::Synced) ReplacementSteps::SyncDirectory(file, where);
}

}  // namespace tally
