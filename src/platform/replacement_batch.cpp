// Batches of replacements (replacement_batch.h): the write-back of all their files
// is started before any is waited for, their pairs are put in place in
// order once every file is on the disk, and each directory is synced once,
// after its last rename.
#include "platform/replacement_batch.h"

#include <algorithm>

#include "platform/critical_step.h"
#include "platform/file_primitives.h"
#include "platform/open_file_limit.h"
#include "platform/replacement_primitives.h"
#include "platform/replacement_sequence.h"

namespace tally {

using platform::ReplacementPrimitives;
using platform::ReplacementSequence;

using platform::FileStep;

bool ReplacementSequence::EndsItsDirectory(const ReplacementBatch& batch, std::size_t i,
                                           std::size_t end) {
  const std::vector<ReplacementBatch::Entry>& files = batch.files_;
  return i + 1 == end || !ReplacementPrimitives::InOneDirectory(files[i + 1].file, files[i].file);
}

void ReplacementSequence::SyncBatch(ReplacementBatch& batch, Location where) {
  bool systemSynced = false;
  for (std::size_t i = 0; i < batch.files_.size(); ++i) {
    ReplacementFile& file = batch.files_[i].file;
    if (file.finished_ || !file.temporary_.IsOpen()) continue;
    // The files of one directory lie on one file system, whose way its
    // first file learned.
    if (i == 0 || EndsItsDirectory(batch, i - 1, batch.files_.size())) {
      systemSynced = false;
      if (file.disk_ != platform::DiskWay::EachFile) {
        platform::SystemError err = 0;
        systemSynced = platform::SyncFileSystem(file.temporary_.get(), err);
        if (err != 0) Abandon(file, {FileStep::Sync, err, {}}, where);
      }
    }
    if (!systemSynced) {
      FinishReplacement(file, where);
      continue;
    }
    // In memory alone, the sync of the whole has left nothing to wait for.
    if (file.disk_ == platform::DiskWay::WholeFileSystem) {
      const platform::SystemError err = platform::WaitForWriteBack(file.temporary_.get());
      if (err != 0) Abandon(file, {FileStep::Sync, err, {}}, where);
    }
    file.finished_ = true;
  }
}

namespace {

// Whether the file is on the disk, or can be put there now without a
// failure; a file taken back is not.
bool SyncedQuietly(const platform::OwnedDescriptor& temporary) {
  return temporary.IsOpen() && platform::SyncData(temporary.get()) == 0;
}

}  // namespace

// Pair by pair in order, as long as both files of a pair reach the disk and
// take their names: the pair that fails stays old, and so do all after it,
// which their destructors take back. Files placed before are passed over.
void ReplacementSequence::PutFinishedPairsInPlace(ReplacementBatch& batch) {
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
    if (EndsItsDirectory(batch, i, placed))
      (void)ReplacementPrimitives::SyncDirectoryOf(files[i].file);
  }
  files.clear();
}

namespace {

// The files a run holds open besides a batch's: the standard streams, the
// terminal, the board's directories, the settings file or the log.
constexpr std::size_t kFilesBesideABatch = 32;
// A pair holds its two temporaries and the two old files open.
constexpr std::size_t kFilesOfAPair = 4;

std::size_t PairsWithin(std::size_t allowed) {
  if (allowed <= kFilesBesideABatch + kFilesOfAPair) return 1;
  return std::min(ReplacementBatch::kPairs, (allowed - kFilesBesideABatch) / kFilesOfAPair);
}

}  // namespace

ReplacementBatch::ReplacementBatch() : pairs_(PairsWithin(platform::OpenFilesAllowed())) {
  // Every pair's room is there before the first is added, so that adding
  // one never fails halfway.
  files_.reserve(2 * pairs_);
}

bool ReplacementBatch::Replaces(const std::string& dosName) const {
  for (const Entry& entry : files_) {
    if (entry.file.dosName_ == dosName) return true;
  }
  return false;
}

ReplacementBatch::~ReplacementBatch() {
  ReplacementSequence::PutFinishedPairsInPlace(*this);
}

ReplacementFile BeginReplacement(ReplacementBatch& batch, Board& board, const std::string& dosName,
                                 Location where) {
  if (!batch.hold_) batch.hold_ = std::make_unique<platform::CriticalStep>();
  return BeginReplacement(board, dosName, where, Durability::Regenerated);
}

void AddPairToBatch(ReplacementBatch& batch, ReplacementFile&& first, Location firstCommit,
                    ReplacementFile&& second, Location secondCommit, Location where) {
  const ReplacementFile* before = batch.files_.empty() ? nullptr : &batch.files_.back().file;
  ReplacementSequence::WriteOut(first, before, where);
  ReplacementSequence::WriteOut(second, &first, where);
  batch.files_.push_back({std::move(first), firstCommit});
  batch.files_.push_back({std::move(second), secondCommit});
}

void CommitBatch(ReplacementBatch& batch, Location where) {
  // Every temporary is made and recorded: an ending may come now, and its
  // handler removes them.
  batch.hold_.reset();
  ReplacementSequence::SyncBatch(batch, where);
  for (std::size_t i = 0; i < batch.files_.size(); ++i) {
    batch.placing_ = i;
    ReplacementSequence::PutInPlace(batch.files_[i].file, batch.files_[i].commitWhere);
  }
  batch.placing_ = ReplacementBatch::kNotPlacing;
  for (std::size_t i = 0; i < batch.files_.size(); ++i) {
    if (ReplacementSequence::EndsItsDirectory(batch, i, batch.files_.size())) {
      ReplacementSequence::SyncDirectory(batch.files_[i].file, batch.files_[i].commitWhere);
    }
  }
  batch.files_.clear();
}

}  // namespace tally
