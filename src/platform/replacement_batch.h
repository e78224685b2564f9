// Replacing many whole files at once, a pair at a time, with one sync of
// their disk for the batch.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "failure/error_report.h"
#include "platform/board.h"
#include "platform/replacement_file.h"

namespace tally::platform {
class CriticalStep;
struct ReplacementSequence;
struct ReplacementPrimitives;
}  // namespace tally::platform

namespace tally {

// Replacements in one directory written together and put in place
// together, a pair of files at a time (a level's plain and colour file):
// the batch's temporaries are all written, their write-back started at
// once and then waited for, and only then is each pair put in place, in
// the order added, the first file before the second; the directory is
// synced after the last. The batch is the unit of the disk's work: a
// sync each before each rename costs several times the writing, one wait
// for many files little more. Nothing is made on the disk between the
// renames and the directory's sync, so that no block a rename frees can
// be handed to a later file before the rename is on the disk.
//
// A batch ended by a failure (its destructor runs before CommitBatch)
// still puts in place, in order, the pairs added to it before the
// failure, as far as each can be synced and named without a failure of
// its own: as if each pair had been committed at once, every pair before
// the failing one is new, the failing one and all after it old. Nothing
// of that ending raises; the failure that ended the batch is the one
// reported. A kill removes every temporary of the batch.
//
// The process's terminating signals (the console's control events) are
// held from the batch's first creation until its commit begins, one hold
// for the batch in place of one per file; an ending that comes meanwhile
// takes effect then.
class ReplacementBatch {
 public:
  // Pairs in one batch at most: as many as a settings file has levels, so
  // that a run syncs once; 100 pairs hold 200 temporaries and as many old
  // files open, inside the usual limit of 1024 descriptors. Where the
  // process may hold fewer files open (ulimit -n), a batch takes fewer
  // pairs, four files each, and the run syncs once a batch.
  static constexpr std::size_t kPairs = 100;

  ReplacementBatch();
  ReplacementBatch(const ReplacementBatch&) = delete;
  ReplacementBatch& operator=(const ReplacementBatch&) = delete;
  ~ReplacementBatch();

  bool IsFull() const { return files_.size() >= 2 * pairs_; }
  // Whether the batch replaces the file of the stored name already: a
  // second replacement of it would meet the first one's hold on it.
  bool Replaces(const std::string& dosName) const;

 private:
  friend ReplacementFile BeginReplacement(ReplacementBatch& batch, Board& board,
                                          const std::string& dosName, Location where);
  friend void AddPairToBatch(ReplacementBatch& batch, ReplacementFile&& first, Location firstCommit,
                             ReplacementFile&& second, Location secondCommit, Location where);
  friend void CommitBatch(ReplacementBatch& batch, Location where);
  friend struct platform::ReplacementSequence;

  struct Entry {
    ReplacementFile file;
    Location commitWhere;
  };
  std::size_t pairs_ = kPairs;  // what this batch takes, within the open files allowed
  std::vector<Entry> files_;    // whole pairs only, room for every pair made at once
  // The file being put in place by CommitBatch: a failure there leaves
  // every file after it as it was.
  std::size_t placing_ = kNotPlacing;
  static constexpr std::size_t kNotPlacing = ~std::size_t{0};
  std::unique_ptr<platform::CriticalStep> hold_;
};

// A replacement of a Regenerated file that goes into the batch, under the
// batch's hold of the terminating signals.
ReplacementFile BeginReplacement(ReplacementBatch& batch, Board& board, const std::string& dosName,
                                 Location where);
// Writes out both files and starts their write-back, then adds them to the
// batch as a pair; a failure abandons both. Room for the pair must be left
// (!IsFull()).
void AddPairToBatch(ReplacementBatch& batch, ReplacementFile&& first, Location firstCommit,
                    ReplacementFile&& second, Location secondCommit, Location where);
// Waits until every file's bytes are on the disk (a failure there is
// reported at where), puts the pairs in place in order (a failure there at
// the file's own commit location), syncs the directories, and empties the
// batch for the next pairs.
void CommitBatch(ReplacementBatch& batch, Location where);

}  // namespace tally
