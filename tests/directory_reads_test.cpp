// How often a run reads a directory: the board's directories named in
// another letter case than the settings give them (msgs for MSGS\, Disp for
// DISP\), so that every index file and display file is found by matching
// the directory's entries regardless of case, and the display area swept
// for temporaries of killed runs. Each directory is read once a run however
// many names are looked up in it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fault/fault_run.h"
#include "fault/sample_boards.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

std::map<std::string, int> DirectoryReads(const FaultRun& run) {
  std::map<std::string, int> reads;
  for (const FileOperation& op : run.operations) {
    if (op.name == "opendir") ++reads[op.path];
  }
  return reads;
}

TEST(DirectoryReads, ARunReadsEachDirectoryOnceWhateverItLooksUpThere) {
  ScratchDir board;
  MakeListingBoard(board.path(), {.extraConferences = 30});
  const FaultRun listing = RunWithFaults({kListingArgument}, board.path(), "", {});
  ASSERT_EQ(listing.program.exitStatus, 0) << listing.program.output;
  EXPECT_EQ(ListingBoardProblem(board.path(), true, {.extraConferences = 30}), std::nullopt);
  const std::map<std::string, int> reads = DirectoryReads(listing);
  // The board's own directory (where msgs and Disp are found) and the
  // display area (leftovers and the display files).
  EXPECT_EQ(reads.size(), 2u);
  for (const auto& [path, count] : reads) EXPECT_EQ(count, 1) << path;

  // And again over the files that run left: the re-run of every night.
  const FaultRun again = RunWithFaults({kListingArgument}, board.path(), "", {});
  ASSERT_EQ(again.program.exitStatus, 0) << again.program.output;
  EXPECT_EQ(DirectoryReads(again), reads);
}

}  // namespace
}  // namespace tally::testing
