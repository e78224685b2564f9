#include "listing/listing_files.h"

#include "console/progress_box.h"
#include "failure/error_locations.h"
#include "listing/listing_lines.h"
#include "platform/leftover_sweep.h"
#include "platform/replacement_batch.h"
#include "platform/replacement_file.h"

namespace tally {

Text LevelText(std::int16_t level) {
  const Text text = LeftPart(TrimmedNumber(level), 3);
  return text.size() == 1 ? "0" + text : text;
}

// Both files of a level go through a replacement, are both written out
// completely (a full disk shows here), and only then put in place, plain
// file first: a failure while opening or writing them leaves the level's
// previous files as they were. Only a failure of the second file's own
// rename or link can leave a new plain file beside the old colour file.
// The levels go in batches (see ReplacementBatch), which sync their files
// together; a failure still leaves every level before the failing one
// replaced.
TotalText WriteListingFiles(TextConsole& console, Board& board, const RunSettings& settings,
                            const ConferenceTable& table) {
  TotalText total = "0";
  const ListingParts parts = BuildListingParts(table);
  // The display path is joined as stored, with nothing added; temporaries
  // that killed runs left in the display area go first.
  RemoveLeftoverTemporaries(board, settings.displayAreaPath, at::kListingLeftovers);
  std::int16_t n = 1;
  while (n <= settings.levels.count) {
    ReplacementBatch batch;
    for (; n <= settings.levels.count && !batch.IsFull(); ++n) {
      const std::int16_t level = settings.levels.level[static_cast<std::size_t>(n)];
      const Text base = settings.displayAreaPath + "mglst" + LevelText(level);
      // A level whose files the batch already replaces (the same level
      // twice, or 1000 beside 100: both are "100") starts the next batch,
      // so that its replacement holds the files only once the first is in
      // place.
      if (batch.Replaces(base + ".bbs")) break;
      ShowWritingLevel(console, level);
      const LevelListing listing = BuildLevelListing(table, parts, level);
      ReplacementFile plain =
          BeginReplacement(batch, board, base + ".bbs", at::kListingCreatePlain);
      ReplacementFile colour =
          BeginReplacement(batch, board, base + ".clr", at::kListingCreateColour);
      WriteBytes(plain, listing.plain, at::kListingWrite);
      WriteBytes(colour, listing.colour, at::kListingWrite);
      AddPairToBatch(batch, std::move(plain), at::kListingCommitPlain, std::move(colour),
                     at::kListingCommitColour, at::kListingFinish);
      total = listing.total;
    }
    CommitBatch(batch, at::kListingFinish);
  }
  return total;
}

}  // namespace tally
