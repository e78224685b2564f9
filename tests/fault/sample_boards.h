// The boards the fault and signal tests run on, and the checks of what a
// run, failed or not, may leave on them: every file written whole is its
// old bytes or its complete new bytes, no temporary file is left, the run
// log is unchanged or holds one complete new line at its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::testing {

// A listing board: settings with the areas MSGS\ and DISP\ (whose
// directories are named msgs and Disp, so the lookup that ignores case is
// used) and levels 10 and 50; three conferences with access levels 10, 10
// and 30 holding 5, 7 and 3 messages; old display files of both levels and
// a run log of two lines ended by a Ctrl-Z.
struct ListingBoardOptions {
  // More conferences, each of access level 40 with one message: the second
  // level's files grow.
  int extraConferences = 0;
  // Bytes left behind the log's Ctrl-Z (the rest of a line from before the
  // file was last cut short), more than a new line covers.
  bool leftoverBehindLogEnd = false;
  // An empty display area, as before a board's first run: a display file
  // is then either missing or its complete new bytes.
  bool firstRun = false;
};
void MakeListingBoard(const std::string& root, const ListingBoardOptions& options = {});
// The listing run of the board: "-D", no input.
inline constexpr const char* kListingArgument = "-D";

// An install board: an old TALLYCNF.CFG, and the input of a dialogue that
// saves the areas MSGS and DISP and the levels 10 and 50.
void MakeInstallBoard(const std::string& root);
inline constexpr const char* kInstallArgument = "INSTALL";
inline constexpr const char* kInstallInput = "MSGS\nDISP\n10\n50\n\ny\n";

// What is wrong with the board after a run, or nothing. With complete set,
// the run is to have done all its work (it ended without a report).
std::optional<std::string> ListingBoardProblem(const std::string& root, bool complete,
                                               const ListingBoardOptions& options = {});
std::optional<std::string> InstallBoardProblem(const std::string& root, bool complete);

// The listing board before its first run: no display files, and bytes
// behind the log's Ctrl-Z. Every display file is new, made with no name and
// linked at its name when complete.
void MakeFirstRunBoard(const std::string& root);
std::optional<std::string> FirstRunBoardProblem(const std::string& root, bool complete);

// A run of a sample board as the fault and signal sweeps make it again and
// again: how the board is made, how the program is started on it, and what
// is wrong with the board after the run, or nothing.
struct Scenario {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  void (*make)(const std::string& root);
  std::optional<std::string> (*problem)(const std::string& root, bool complete);
};

// The listing run over the old display files and the old log.
extern const Scenario kListingOverOldFiles;
// The listing run with bytes behind the log's Ctrl-Z that its new line
// covers only in part: a failure after the line was written is to put them
// back, and a line written but not yet cut behind shows.
extern const Scenario kListingWithLeftover;
// The listing run into an empty display area.
extern const Scenario kFirstListing;
// The saving install run over the old TALLYCNF.CFG.
extern const Scenario kInstall;

// What is wrong with the output of a run that ended with the standard error
// report, or nothing: it holds exactly one report line, of one of the fixed
// messages (of expected, when given), between line ends.
std::optional<std::string> ReportProblem(const std::string& output,
                                         std::optional<std::string_view> expected);

// The message of the one report line in the output; empty when none.
std::string ReportedMessage(const std::string& output);

}  // namespace tally::testing
