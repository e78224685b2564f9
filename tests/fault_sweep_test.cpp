// The program against failing file operations: for a listing run and a
// saving install run, the Nth file operation fails, for every N from the
// first until the run completes with no fault fired, with each error that
// operation can meet. Whatever N, the run ends with the standard error
// report and a line on standard error that names the file and the
// system's reason, and every file is left whole: its old bytes or its complete new
// bytes, no temporary file beside it, the run log unchanged or one complete
// line longer.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault/fault_run.h"
#include "fault/sample_boards.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

bool Is(const FileOperation& op, const char* name) {
  return op.name == name;
}

bool OpensToWrite(const FileOperation& op) {
  return op.flags.rfind("w", 0) == 0;
}

// The errors each kind of operation can meet on a local disk.
std::vector<std::string> ErrorsFor(const FileOperation& op) {
  if (Is(op, "open")) {
    if (op.flags.find("create") != std::string::npos) return {"EACCES", "EIO", "ENOSPC"};
    return {"EACCES", "EIO"};
  }
  if (Is(op, "write") || Is(op, "pwrite") || Is(op, "fsync")) return {"ENOSPC", "EIO"};
  if (Is(op, "close"))
    return OpensToWrite(op) ? std::vector<std::string>{"ENOSPC", "EIO"}
                            : std::vector<std::string>{"EIO"};
  if (Is(op, "rename") || Is(op, "link")) return {"EACCES", "ENOSPC", "EIO"};
  if (Is(op, "unlink") || Is(op, "stat") || Is(op, "realpath") || Is(op, "opendir")) {
    return {"EACCES", "EIO"};
  }
  if (Is(op, "flock")) return {"EWOULDBLOCK"};
  // read, pread, ftruncate, fchmod, fstat, readdir
  return {"EIO"};
}

// A name's details or a directory's entries that cannot be read leave the
// lookup another way to the file, or none, whose report then follows from
// that; the other failures have a message of their own.
bool IsLookup(const FileOperation& op) {
  return Is(op, "stat") || Is(op, "opendir") || Is(op, "readdir");
}

std::optional<std::string_view> MessageFor(const FileOperation& op, const std::string& error) {
  if (IsLookup(op)) return std::nullopt;
  if (error == "ENOSPC") return "Disk full";
  if (error == "EWOULDBLOCK") return "Permission denied";
  if (error == "EACCES") return "Path/File access error";
  return std::nullopt;  // EIO: any of the fixed messages
}

// Failures that the run may take in its stride and still complete: a
// lookup that finds the file another way; a file only read, or only held
// for its lock, whose close has nothing to lose; a directory that cannot be opened to make a rename
// durable (the rename itself is done); an old file that may not be read,
// which is opened for writing instead to be held locked while replaced.
bool MayComplete(const FileOperation& op, const std::string& error) {
  if (IsLookup(op)) return true;
  if (Is(op, "close") && (!OpensToWrite(op) || op.flags == "w,unwritten")) return true;
  if (!Is(op, "open")) return false;
  if (op.flags.find("directory") != std::string::npos) return true;
  // The old file refused for reading is opened for writing instead.
  return (op.flags == "r,nonblock" || op.flags == "path,nonblock") && error == "EACCES";
}

// Calls that a signal can interrupt, which the program is to retry.
bool Interruptible(const FileOperation& op) {
  return Is(op, "open") || Is(op, "read") || Is(op, "pread") || Is(op, "write") ||
         Is(op, "pwrite") || Is(op, "close") || Is(op, "ftruncate");
}

// The errno value of an error the interposer is given by name.
int ErrnoNamed(const std::string& name) {
  static const std::map<std::string, int> kErrors = {{"EACCES", EACCES},
                                                     {"EIO", EIO},
                                                     {"ENOSPC", ENOSPC},
                                                     {"EWOULDBLOCK", EWOULDBLOCK},
                                                     {"EINTR", EINTR}};
  return kErrors.at(name);
}

// The reason standard error gives for an error: the system's own text, but
// for a lock that another holds, which is named as another run's.
std::string ReasonFor(const std::string& error) {
  if (error == "EWOULDBLOCK") return "in use by another run";
  return std::strerror(ErrnoNamed(error));
}

// Whether the relative path names something under root, each of its
// components in any letter case: the lookup tries a name as formed before
// it reads the directory for it.
bool ExistsIgnoringCase(const std::string& root, const std::string& path) {
  std::filesystem::path at = root;
  for (const std::filesystem::path& component : std::filesystem::path(path)) {
    if (component == ".") continue;
    bool found = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(at, ec)) {
      if (strcasecmp(entry.path().filename().c_str(), component.c_str()) == 0) {
        at = entry.path();
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// What is wrong with the standard error of a run that ended with the
// report, or nothing: one line "tallycnf: <path>: <reason>" that names a
// file or directory of the board, as the program reached it from the
// board's directory, and the reason for the error that failed it.
std::optional<std::string> FailedFileProblem(const std::string& errors, const std::string& root,
                                             const std::string& error) {
  const std::string prefix = "tallycnf: ";
  if (errors.rfind(prefix, 0) != 0 || errors.find('\n') != errors.size() - 1) {
    return "standard error is not one line naming a file: \"" + errors + "\"";
  }
  const std::string line = errors.substr(prefix.size(), errors.size() - prefix.size() - 1);
  const std::size_t split = line.rfind(": ");
  if (split == std::string::npos) return "no reason on standard error: \"" + errors + "\"";
  const std::string path = line.substr(0, split);
  const std::string reason = line.substr(split + 2);
  if (reason != ReasonFor(error)) {
    return "standard error gives the reason \"" + reason + "\" for " + error;
  }
  if (path.empty() || path[0] == '/') return "standard error names \"" + path + "\"";
  if (ExistsIgnoringCase(root, path)) return std::nullopt;
  // A display file that the run was making for the first time.
  const std::filesystem::path named = path;
  if (named.filename().string().starts_with("mglst") &&
      ExistsIgnoringCase(root, named.parent_path().string())) {
    return std::nullopt;
  }
  return "standard error names \"" + path + "\", which is no file of the board";
}

enum class Mode { OneFailure, DiskFills, Interrupted };

std::string Describe(long n, const FileOperation& op, const std::string& error) {
  return "operation " + std::to_string(n) + " (" + op.name + " " + op.flags + " " + op.path +
         ") failing with " + error;
}

// What is wrong with one run whose operation n failed with error.
std::optional<std::string> RunProblem(const Scenario& scenario, Mode mode, const FaultRun& run,
                                      const FileOperation& op, const std::string& error,
                                      const std::string& root) {
  const ProgramResult& program = run.program;
  if (program.signal != 0) return "ended by signal " + std::to_string(program.signal);
  if (mode == Mode::OneFailure && run.fired.empty()) return std::string("the fault never fired");
  const bool mayComplete = mode == Mode::Interrupted || run.fired.empty() ||
                           (mode == Mode::OneFailure && MayComplete(op, error));
  if (program.exitStatus == 0) {
    if (!mayComplete) return "the failure went unreported: exit status 0";
    if (!program.errors.empty()) return "wrote to standard error: " + program.errors;
    return scenario.problem(root, true);
  }
  if (program.exitStatus != 1) return "exit status " + std::to_string(program.exitStatus);
  if (mode == Mode::Interrupted) return "an interrupted call ended the run: " + program.output;
  // On a full disk only writes and creations fail, all for want of room.
  const std::optional<std::string_view> expected =
      mode == Mode::DiskFills ? std::optional<std::string_view>("Disk full")
                              : MessageFor(op, error);
  if (auto p = ReportProblem(program.output, expected)) return p;
  if (auto p =
          FailedFileProblem(program.errors, root, mode == Mode::DiskFills ? "ENOSPC" : error)) {
    return p;
  }
  return scenario.problem(root, false);
}

struct Figures {
  long points = 0;
  long runs = 0;
  long reported = 0;   // runs that ended with the error report
  long completed = 0;  // runs that took the failure in their stride
  std::map<std::string, long> runsPerError;
};

// Runs the scenario once for every operation of its fault-free run and
// every error of that operation, and once past its last operation.
Figures Sweep(const Scenario& scenario, Mode mode) {
  Figures figures;
  FaultRun clean;
  {
    ScratchDir board;
    scenario.make(board.path());
    clean = RunWithFaults(scenario.arguments, board.path(), scenario.input, {});
    EXPECT_EQ(clean.program.exitStatus, 0) << clean.program.output;
    EXPECT_EQ(scenario.problem(board.path(), true), std::nullopt);
  }
  EXPECT_GT(clean.counted, 0) << "nothing counted: the interposer is not in place";
  EXPECT_EQ(static_cast<long>(clean.operations.size()), clean.counted);
  figures.points = clean.counted;

  int failures = 0;
  for (long n = 1; n <= clean.counted + 1 && failures < 10; ++n) {
    const bool past = n > clean.counted;
    const FileOperation op = past ? FileOperation{n, "none", "-", "-"}
                                  : clean.operations[static_cast<std::size_t>(n - 1)];
    std::vector<std::string> errors;
    if (past || mode == Mode::DiskFills) {
      errors = {"ENOSPC"};
    } else if (mode == Mode::OneFailure) {
      errors = ErrorsFor(op);
    } else if (Interruptible(op)) {
      errors = {"EINTR"};
    }
    for (const std::string& error : errors) {
      ScratchDir board;
      scenario.make(board.path());
      const FaultPlan plan{.failAt = n, .error = error, .diskFills = mode == Mode::DiskFills};
      const FaultRun run = RunWithFaults(scenario.arguments, board.path(), scenario.input, plan);
      ++figures.runs;
      if (!past) ++figures.runsPerError[error];
      ++(run.program.exitStatus == 0 ? figures.completed : figures.reported);
      std::optional<std::string> problem;
      if (past) {
        if (!run.fired.empty() || run.program.exitStatus != 0) {
          problem = "a run past the last operation did not complete: " + run.program.output;
        } else {
          problem = scenario.problem(board.path(), true);
        }
      } else {
        problem = RunProblem(scenario, mode, run, op, error, board.path());
      }
      if (problem) {
        ADD_FAILURE() << scenario.name << ", " << Describe(n, op, error) << ": " << *problem;
        ++failures;
      }
    }
  }
  return figures;
}

void Report(const char* scenario, const char* mode, const Figures& figures) {
  std::string perError;
  for (const auto& [error, runs] : figures.runsPerError) {
    perError += (perError.empty() ? "" : ", ") + error + " " + std::to_string(runs);
  }
  std::printf(
      "[  SWEEP   ] %s, %s: %ld fault points, %ld runs (%s), %ld ended with the report, %ld "
      "completed\n",
      scenario, mode, figures.points, figures.runs, perError.c_str(), figures.reported,
      figures.completed);
  ::testing::Test::RecordProperty("fault_points", static_cast<int>(figures.points));
  ::testing::Test::RecordProperty("runs", static_cast<int>(figures.runs));
}

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::OneFailure: return "one failing operation";
    case Mode::DiskFills: return "disk fills up";
    case Mode::Interrupted: return "interrupted calls";
  }
  return "";
}

// One sweep: a sample board's run under one way of failing.
struct SweepCase {
  const char* testName;
  const Scenario* scenario;
  Mode mode;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) {
  *out << sweep.scenario->name << ", " << ModeName(sweep.mode);
}

// The sweeps, each named for its test: which board's run, failing how.
const SweepCase kSweeps[] = {
    {"ListingRunWithOneFailingOperation", &kListingOverOldFiles, Mode::OneFailure},
    {"ListingRunOnADiskThatFillsUp", &kListingOverOldFiles, Mode::DiskFills},
    {"ListingRunRetriesInterruptedCalls", &kListingOverOldFiles, Mode::Interrupted},
    {"FirstListingRunWithOneFailingOperation", &kFirstListing, Mode::OneFailure},
    {"FirstListingRunOnADiskThatFillsUp", &kFirstListing, Mode::DiskFills},
    {"FirstListingRunRetriesInterruptedCalls", &kFirstListing, Mode::Interrupted},
    {"ListingRunWithBytesBehindTheLogsEndAndOneFailingOperation", &kListingWithLeftover,
     Mode::OneFailure},
    {"ListingRunWithBytesBehindTheLogsEndOnADiskThatFillsUp", &kListingWithLeftover,
     Mode::DiskFills},
    {"InstallRunWithOneFailingOperation", &kInstall, Mode::OneFailure},
    {"InstallRunOnADiskThatFillsUp", &kInstall, Mode::DiskFills},
    {"InstallRunRetriesInterruptedCalls", &kInstall, Mode::Interrupted},
};

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, LeavesEveryFileWhole) {
  const SweepCase& sweep = GetParam();
  Report(sweep.scenario->name, ModeName(sweep.mode), Sweep(*sweep.scenario, sweep.mode));
}

std::string SweepName(const ::testing::TestParamInfo<SweepCase>& sweep) {
  return sweep.param.testName;
}

INSTANTIATE_TEST_SUITE_P(Boards, FaultSweep, ::testing::ValuesIn(kSweeps), SweepName);

// Where a new name cannot get a file with no name (a file system without
// them, a system that links them for no one, a name that appeared since
// the look), the run writes it the named way: the same files, nothing left.
TEST(UnnamedFiles, WhereTheSystemRefusesThemTheNamedWayMakesTheSameFiles) {
  const struct {
    const char* what;
    const char* failEvery;
    const char* error;
  } cases[] = {
      {"no unnamed files on this file system", "open w,create,tmpfile", "EOPNOTSUPP"},
      {"no way to link an unnamed file", "link", "ENOENT"},
      {"the name appeared since the look", "link", "EEXIST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir board;
    MakeFirstRunBoard(board.path());
    const FaultRun run = RunWithFaults({kListingArgument}, board.path(), "",
                                       {.error = c.error, .failEvery = c.failEvery});
    EXPECT_EQ(run.program.exitStatus, 0) << run.program.output << run.program.errors;
    EXPECT_FALSE(run.fired.empty()) << "the refusal never came";
    EXPECT_EQ(FirstRunBoardProblem(board.path(), true), std::nullopt);
    const auto renames = std::count_if(run.operations.begin(), run.operations.end(),
                                       [](const FileOperation& op) { return op.name == "rename"; });
    EXPECT_EQ(renames, 4) << "not every display file took the named way";
  }
}

// What the recorded order of a run's writes, syncs and names shows wrong
// for its display files and settings: a name given to a file while bytes
// written to it were not on the disk yet; a file written after such a
// name and before the sync of the name's directory (a block that the
// rename freed could go to it); a name whose directory was never synced.
// Counts the names given.
std::optional<std::string> NamingOrderProblem(const std::string& orderPath, int& named) {
  std::set<std::string> unsynced;
  std::map<std::string, std::string> unsyncedDirectories;  // to the name given there
  std::istringstream lines(ReadBytesOfFile(orderPath));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string what, file, path, directory;
    fields >> what >> file >> path >> directory;
    if (what == "write") {
      if (!unsyncedDirectories.empty()) {
        return "a file written after " + unsyncedDirectories.begin()->second +
               " was named and before its directory was synced";
      }
      unsynced.insert(file);
    } else if (what == "sync") {
      unsynced.erase(file);
      unsyncedDirectories.erase(file);
    } else if (what == "syncfs") {
      // Every file and directory of the device.
      const std::string device = file.substr(0, file.find(':') + 1);
      std::erase_if(unsynced, [&](const std::string& f) { return f.starts_with(device); });
      std::erase_if(unsyncedDirectories,
                    [&](const auto& d) { return d.first.starts_with(device); });
    } else if (what == "name") {
      const std::string leaf = path.substr(path.rfind('/') + 1);
      if (leaf.rfind("mglst", 0) != 0 && leaf != "TALLYCNF.CFG") continue;
      ++named;
      if (unsynced.count(file) != 0) return path + " named while its bytes were not synced";
      unsyncedDirectories[directory] = path;
    }
  }
  if (!unsyncedDirectories.empty()) {
    return "the directory of " + unsyncedDirectories.begin()->second + " was never synced";
  }
  return std::nullopt;
}

// Every way a display file or the settings get their name (a new file
// linked, a temporary renamed over the old file) names only bytes that are
// on the disk, and a run that completes has synced the directories.
TEST(DurableNames, NoNameIsGivenBeforeItsBytesAreOnTheDisk) {
  const struct {
    const char* what;
    void (*make)(const std::string&);
    const char* argument;
    const char* input;
    int names;
  } cases[] = {
      {"first listing run", MakeFirstRunBoard, kListingArgument, "", 4},
      {"listing re-run", [](const std::string& root) { MakeListingBoard(root); }, kListingArgument,
       "", 4},
      {"settings saved over the old ones", MakeInstallBoard, kInstallArgument, kInstallInput, 1},
      {"settings saved for the first time", [](const std::string&) {}, kInstallArgument,
       kInstallInput, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir board;
    ScratchDir trace;
    c.make(board.path());
    const std::string orderPath = trace / "order";
    const FaultRun run =
        RunWithFaults({c.argument}, board.path(), c.input, {.orderPath = orderPath});
    ASSERT_EQ(run.program.exitStatus, 0) << run.program.output << run.program.errors;
    int named = 0;
    EXPECT_EQ(NamingOrderProblem(orderPath, named), std::nullopt);
    EXPECT_EQ(named, c.names);
  }
}

// A first run killed outright, where no handler can clean up, as its
// first file is about to be linked at its name: the display area holds
// nothing of it, and the next run makes every file.
TEST(UnnamedFiles, AFirstRunKilledBeforeItsFirstLinkLeavesNothing) {
  ScratchDir board;
  MakeFirstRunBoard(board.path());
  const FaultRun clean = RunWithFaults({kListingArgument}, board.path(), "", {});
  ASSERT_EQ(clean.program.exitStatus, 0) << clean.program.output;
  const auto link = std::find_if(clean.operations.begin(), clean.operations.end(),
                                 [](const FileOperation& op) { return op.name == "link"; });
  ASSERT_NE(link, clean.operations.end()) << "no file was linked at its name";

  ScratchDir killed;
  MakeFirstRunBoard(killed.path());
  const FaultRun run = RunWithFaults({kListingArgument}, killed.path(), "",
                                     {.signalAt = link->number, .signal = "KILL"});
  EXPECT_EQ(run.program.signal, SIGKILL);
  EXPECT_EQ(ListDirectory(killed / "Disp"), "");
  const ProgramResult next = RunTallycnf({kListingArgument}, killed.path());
  EXPECT_EQ(next.exitStatus, 0) << next.output;
  EXPECT_EQ(FirstRunBoardProblem(killed.path(), true), std::nullopt);
}

// A small file system mounted for the length of a test; mounting needs
// root and the right to mount, which a test machine may not grant.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : path_(path) {
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // Fills the disk up to the given number of free blocks.
  void LeaveFree(const std::string& fillerPath, unsigned long blocks) const {
    struct statvfs info {};
    ASSERT_EQ(statvfs(path_.c_str(), &info), 0);
    ASSERT_GE(info.f_bavail, blocks);
    MakeFileOfLength(fillerPath, 0);
    // A sparse file takes no room: the filler is written out.
    WriteBytesToFile(fillerPath, std::string((info.f_bavail - blocks) * info.f_bsize, 'x'));
  }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

// The display area on a real disk that fills up. The second level lists 30
// more conferences, so its colour file takes two blocks where the old one
// took one: with no block free the run ends at its first file, with one it
// ends within the second level, with enough it completes. A batch's new
// files are all on the disk beside the old ones before any old one goes,
// so completing takes room for every new file at once. In every case the
// run ends with "Disk full" or completes, every display file is whole and
// no temporary is left.
TEST(DiskFull, DisplayAreaOnASmallDiskThatFillsUp) {
  constexpr int kExtra = 30;
  int reported = 0, completed = 0, withinTheRun = 0;
  for (unsigned long freeBlocks = 0; freeBlocks <= 8; ++freeBlocks) {
    ScratchDir board;
    MakeDirectory(board / "Disp");
    SmallDisk disk(board / "Disp");
    if (!disk.mounted()) {
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error()
                   << "); the real disk-full test needs root and the right to mount";
    }
    MakeListingBoard(board.path(), {.extraConferences = kExtra});
    const std::string filler = board / "Disp/filler";
    disk.LeaveFree(filler, freeBlocks);
    const ProgramResult result = RunTallycnf({kListingArgument}, board.path());
    std::filesystem::remove(filler);
    SCOPED_TRACE("free blocks: " + std::to_string(freeBlocks));
    EXPECT_EQ(result.signal, 0);
    if (result.exitStatus == 0) {
      ++completed;
      EXPECT_EQ(ListingBoardProblem(board.path(), true, {.extraConferences = kExtra}),
                std::nullopt);
      continue;
    }
    ++reported;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(ReportProblem(result.output, "Disk full"), std::nullopt);
    EXPECT_EQ(FailedFileProblem(result.errors, board.path(), "ENOSPC"), std::nullopt);
    const std::optional<std::string> problem =
        ListingBoardProblem(board.path(), false, {.extraConferences = kExtra});
    EXPECT_EQ(problem, std::nullopt);
    // Both files of a level are written out before either is put in place:
    // a level's pair is old or new, never one of each.
    for (const char* level : {"10", "50"}) {
      const std::string base = board / "Disp/mglst" + std::string(level);
      EXPECT_EQ(ReadBytesOfFile(base + ".bbs").size() > 100,
                ReadBytesOfFile(base + ".clr").size() > 100)
          << "level " << level;
    }
    // The first level's files were replaced before the disk filled up.
    if (!problem && ReadBytesOfFile(board / "Disp/mglst10.bbs").size() > 100) ++withinTheRun;
  }
  std::printf("[ DISKFULL ] %d runs ended with \"Disk full\" (%d within the run), %d completed\n",
              reported, withinTheRun, completed);
  EXPECT_GT(withinTheRun, 0) << "the disk never filled up within the run";
  EXPECT_GT(completed, 0) << "the files never fitted";
}

}  // namespace
}  // namespace tally::testing
