// Both runs on a board whose directories other accounts can write into, as
// when the board software's own account owns the display area and the
// program runs from root's crontab: links planted at the names, files
// owned by the board, special files at the input names, two settings files
// that differ only in case, temporaries of runs that were killed or are
// still going, and a lookup that cannot read a directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fault/child_process.h"
#include "fault/fault_run.h"
#include "fault/sample_boards.h"
#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

constexpr const char* kOthersFile = "someone else's file\r\n";

// New files get the mode that the sample boards' old files have, so that
// the boards' checks hold for a file that took a link's place.
class BoardUmask {
 public:
  BoardUmask() : previous_(umask(027)) {}
  ~BoardUmask() { umask(previous_); }
  BoardUmask(const BoardUmask&) = delete;
  BoardUmask& operator=(const BoardUmask&) = delete;

 private:
  mode_t previous_;
};

void ReplaceWithLink(const std::string& target, const std::string& path) {
  std::filesystem::remove(path);
  std::filesystem::create_symlink(target, path);
}

void ReplaceWithFifo(const std::string& path) {
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

bool IsRegularFile(const std::string& path) {
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
}

// A link at a display name and one at TALLYCNF.CFG are names like any
// other: each gives way to the new file, and the file they point to, out
// of the board, keeps its bytes.
TEST(SharedBoard, LinksAtTheNamesAreReplacedNeverWrittenThrough) {
  const BoardUmask umask;
  ScratchDir outside;
  WriteBytesToFile(outside / "target", kOthersFile);

  ScratchDir listing;
  MakeListingBoard(listing.path());
  ReplaceWithLink(outside / "target", listing / "Disp/mglst10.bbs");
  ReplaceWithLink(outside / "target", listing / "Disp/mglst50.clr");
  const ProgramResult listed = RunTallycnf({kListingArgument}, listing.path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.output;
  EXPECT_EQ(ListingBoardProblem(listing.path(), true), std::nullopt);
  EXPECT_TRUE(IsRegularFile(listing / "Disp/mglst10.bbs"));
  EXPECT_TRUE(IsRegularFile(listing / "Disp/mglst50.clr"));

  ScratchDir install;
  MakeInstallBoard(install.path());
  ReplaceWithLink(outside / "target", install / "TALLYCNF.CFG");
  const ProgramResult saved = RunTallycnf({kInstallArgument}, install.path(), kInstallInput);
  EXPECT_EQ(saved.exitStatus, 0) << saved.output;
  EXPECT_EQ(InstallBoardProblem(install.path(), true), std::nullopt);
  EXPECT_TRUE(IsRegularFile(install / "TALLYCNF.CFG"));

  EXPECT_EQ(ReadBytesOfFile(outside / "target"), kOthersFile);
  EXPECT_EQ(ListDirectory(outside.path()), "target");
}

// Files that the board's account owns stay the board's after a root run.
TEST(SharedBoard, ReplacedFilesKeepTheirOwnerAndGroup) {
  constexpr uid_t kBoardUser = 65534;
  constexpr gid_t kBoardGroup = 65534;
  const std::pair<uid_t, gid_t> board{kBoardUser, kBoardGroup};
  ScratchDir listing;
  MakeListingBoard(listing.path());
  ScratchDir install;
  MakeInstallBoard(install.path());
  const std::vector<std::string> files = {listing / "Disp/mglst10.bbs",
                                          listing / "Disp/mglst50.clr", install / "TALLYCNF.CFG"};
  for (const std::string& file : files) {
    if (geteuid() != 0 || chown(file.c_str(), kBoardUser, kBoardGroup) != 0) {
      GTEST_SKIP() << "cannot give a file to another owner here (needs root); owners and groups "
                      "of replaced files are not checked";
    }
  }
  const ProgramResult listed = RunTallycnf({kListingArgument}, listing.path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.output;
  EXPECT_EQ(ListingBoardProblem(listing.path(), true), std::nullopt);
  const ProgramResult saved = RunTallycnf({kInstallArgument}, install.path(), kInstallInput);
  EXPECT_EQ(saved.exitStatus, 0) << saved.output;
  EXPECT_EQ(InstallBoardProblem(install.path(), true), std::nullopt);
  for (const std::string& file : files) EXPECT_EQ(OwnerOf(file, Links::Followed), board) << file;
  EXPECT_EQ(OwnerOf(listing / "Disp/mglst10.clr", Links::Followed),
            std::make_pair(geteuid(), getegid()));
}

// A FIFO at any name the program reads ends the run at once with the
// report; nothing waits for a writer that never comes, nothing is written.
TEST(SharedBoard, AFifoAtAnInputNameEndsTheRunAtOnce) {
  struct Case {
    const char* name;
    bool install;
  };
  const std::vector<Case> cases = {{"sfmconf.dat", false},
                                   {"msgs/sfmsg02.idx", false},
                                   {"TALLYCNF.CFG", false},
                                   {"TALLYCNF.CFG", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.install ? "install run, " : "listing run, ") + c.name);
    ScratchDir board;
    c.install ? MakeInstallBoard(board.path()) : MakeListingBoard(board.path());
    ReplaceWithFifo(board / c.name);
    const std::string before = Snapshot(board.path(), Links::Followed, SpecialFiles::Marked);
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult result =
        c.install ? RunTallycnf({kInstallArgument}, board.path(), kInstallInput, 10)
                  : RunTallycnf({kListingArgument}, board.path(), "", 10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result.exitStatus, 1) << "signal " << result.signal;
    EXPECT_EQ(ReportProblem(result.output, "Path/File access error"), std::nullopt);
    EXPECT_EQ(result.errors, "tallycnf: " + std::string(c.name) + ": Not a regular file\n");
    EXPECT_EQ(Snapshot(board.path(), Links::Followed, SpecialFiles::Marked), before);
  }
}

// With both TALLYCNF.CFG and tallycnf.cfg in the directory, the install run
// saves into TALLYCNF.CFG and the listing run reads what it saved.
TEST(SharedBoard, BothSettingsNamesReachOneFile) {
  ScratchDir board;
  MakeListingBoard(board.path());
  const std::string other = "MSGS\\\r\nDISP\\\r\n20\r\n";
  WriteBytesToFile(board / "tallycnf.cfg", other);
  const ProgramResult saved =
      RunTallycnf({kInstallArgument}, board.path(), "MSGS\nDISP\n30\n\ny\n");
  EXPECT_EQ(saved.exitStatus, 0) << saved.output;
  EXPECT_EQ(ReadBytesOfFile(board / "TALLYCNF.CFG"), "MSGS\\\r\nDISP\\\r\n30\r\n");
  EXPECT_EQ(ReadBytesOfFile(board / "tallycnf.cfg"), other);
  const ProgramResult listed = RunTallycnf({}, board.path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.output;
  EXPECT_EQ(ListDirectory(board / "Disp"),
            "mglst10.bbs mglst10.clr mglst30.bbs mglst30.clr mglst50.bbs mglst50.clr");
}

// The first operation of the run that the test picks: the first of that
// name whose path holds pathPart, after the operation number after.
long FirstOperation(const std::vector<FileOperation>& operations, const std::string& name,
                    const std::string& pathPart, long after = 0) {
  for (const FileOperation& op : operations) {
    if (op.number > after && op.name == name && op.path.find(pathPart) != std::string::npos) {
      return op.number;
    }
  }
  ADD_FAILURE() << "no " << name << " of " << pathPart;
  return 0;
}

std::vector<FileOperation> ListingOperations() {
  ScratchDir board;
  MakeListingBoard(board.path());
  const FaultRun run = RunWithFaults({kListingArgument}, board.path(), "", {});
  EXPECT_EQ(run.program.exitStatus, 0) << run.program.output;
  return run.operations;
}

// The names in the directory, sorted, but for the four display files.
std::string OthersIn(const std::string& directory) {
  std::string others;
  const std::string names = ListDirectory(directory);
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.find(' ', start), names.size());
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    if (name.rfind("mglst10.", 0) == 0 || name.rfind("mglst50.", 0) == 0) continue;
    others += (others.empty() ? "" : " ") + name;
  }
  return others;
}

// Another board's settings in second, writing level 20 into the display
// area of going's board, whose conference file it shares.
void MakeBoardWritingLevel20Beside(const ScratchDir& going, const ScratchDir& second) {
  WriteBytesToFile(second / "sfmconf.dat", ReadBytesOfFile(going / "sfmconf.dat"));
  WriteBytesToFile(second / "TALLYCNF.CFG",
                   going.path() + "\\msgs\\\r\n" + going.path() + "\\Disp\\\r\n20\r\n");
}

// A run killed with SIGKILL while it writes a display file leaves its
// temporary; the next run removes it. A run that is still going (stopped
// while it writes) keeps its temporary and its lock through another run
// writing into the same display area, refuses a second run of its own
// board, and completes when it goes on.
TEST(SharedBoard, TemporariesOfKilledRunsGoThoseOfRunsStillGoingStay) {
  const std::vector<FileOperation> operations = ListingOperations();
  const long locked = FirstOperation(operations, "flock", "/Disp/.mglst10.bbs.");

  ScratchDir board;
  MakeListingBoard(board.path());
  const FaultRun killed =
      RunWithFaults({kListingArgument}, board.path(), "",
                    {.signalAt = locked, .signal = "KILL", .signalAfter = true});
  EXPECT_EQ(killed.program.signal, SIGKILL);
  EXPECT_NE(OthersIn(board / "Disp"), "") << "the killed run left no temporary";
  const ProgramResult next = RunTallycnf({kListingArgument}, board.path());
  EXPECT_EQ(next.exitStatus, 0) << next.output;
  EXPECT_EQ(ListingBoardProblem(board.path(), true), std::nullopt);

  ScratchDir going;
  MakeListingBoard(going.path());
  const std::string goingDisplay = going / "Disp";
  ScratchDir second;
  MakeBoardWritingLevel20Beside(going, second);
  const std::string logPath = going.path() + ".fault-log";
  ChildProcess stopped({kListingArgument}, going.path(),
                       FaultEnvironment({.signalAt = locked, .signal = "STOP", .signalAfter = true},
                                        going.path(), logPath));
  ASSERT_TRUE(stopped.WaitUntilStopped(10000));
  const std::string temporary = OthersIn(goingDisplay);
  // A second run of the same board meets the lock of the stopped run on
  // its first display file, and says so; the screen's report is the one
  // of a locked file.
  const ProgramResult same = RunTallycnf({}, going.path());
  EXPECT_EQ(same.exitStatus, 1);
  EXPECT_EQ(same.output, "\r\nPermission denied in module TALLYCNF at address 4100:0010\r\n");
  EXPECT_EQ(same.errors, "tallycnf: Disp/mglst10.bbs: in use by another run\n");
  EXPECT_EQ(OthersIn(goingDisplay), temporary);
  const ProgramResult other = RunTallycnf({}, second.path());
  EXPECT_EQ(other.exitStatus, 0) << other.output;
  EXPECT_EQ(OthersIn(goingDisplay), temporary + " mglst20.bbs mglst20.clr");
  stopped.SendSignal(SIGCONT);
  const ProgramResult resumed = stopped.Finish();
  std::filesystem::remove(logPath);
  EXPECT_EQ(resumed.exitStatus, 0) << resumed.output;
  std::filesystem::remove(goingDisplay + "/mglst20.bbs");
  std::filesystem::remove(goingDisplay + "/mglst20.clr");
  EXPECT_EQ(ListingBoardProblem(going.path(), true), std::nullopt);
}

// A run stopped just before its rename still holds its temporary locked,
// so a run that cannot see its process (another PID namespace takes the
// process id for one that is gone) leaves it; the first run then completes.
TEST(SharedBoard, ATemporaryStaysLockedUntilItHasItsName) {
  if (geteuid() != 0 || RunCommand({"unshare", "--pid", "--fork", "true"}, "/").exitStatus != 0) {
    GTEST_SKIP() << "cannot start a process in a PID namespace of its own here (needs root)";
  }
  const std::vector<FileOperation> operations = ListingOperations();
  const long renamed = FirstOperation(operations, "rename", "/Disp/mglst10.bbs");
  ScratchDir going;
  MakeListingBoard(going.path());
  const std::string goingDisplay = going / "Disp";
  ScratchDir second;
  MakeBoardWritingLevel20Beside(going, second);
  const std::string logPath = going.path() + ".fault-log";
  ChildProcess stopped(
      {kListingArgument}, going.path(),
      FaultEnvironment({.signalAt = renamed, .signal = "STOP"}, going.path(), logPath));
  // Stopped at its first rename, with every temporary of its batch made.
  ASSERT_TRUE(stopped.WaitUntilStopped(10000));
  const std::string temporaries = OthersIn(goingDisplay);
  const ProgramResult other =
      RunCommand({"unshare", "--pid", "--fork", TALLYCNF_BINARY}, second.path());
  EXPECT_EQ(other.exitStatus, 0) << other.output;
  EXPECT_EQ(OthersIn(goingDisplay), temporaries + " mglst20.bbs mglst20.clr");
  stopped.SendSignal(SIGCONT);
  const ProgramResult resumed = stopped.Finish();
  std::filesystem::remove(logPath);
  EXPECT_EQ(resumed.exitStatus, 0) << resumed.output << resumed.errors;
  std::filesystem::remove(goingDisplay + "/mglst20.bbs");
  std::filesystem::remove(goingDisplay + "/mglst20.clr");
  EXPECT_EQ(ListingBoardProblem(going.path(), true), std::nullopt);
}

// A directory that cannot be read, or a name whose details cannot be read,
// is an access error, never a name taken for missing: the run ends with
// the report, and no second file appears beside one that could not be
// seen.
TEST(SharedBoard, AFailingLookupIsAnAccessError) {
  const auto makeBoard = [](const std::string& root) {
    MakeListingBoard(root);
    // Only in upper case: found by reading the directory.
    std::filesystem::rename(root + "/Disp/mglst10.bbs", root + "/Disp/MGLST10.BBS");
  };
  std::vector<FileOperation> operations;
  {
    ScratchDir board;
    makeBoard(board.path());
    const FaultRun clean = RunWithFaults({kListingArgument}, board.path(), "", {});
    EXPECT_EQ(clean.program.exitStatus, 0) << clean.program.output;
    operations = clean.operations;
  }
  // The display area is read once, before its first file is looked up.
  const long displayArea = FirstOperation(operations, "opendir", "/Disp");
  const std::vector<std::pair<const char*, long>> cases = {
      {"a name's details (the settings file)", FirstOperation(operations, "stat", "TALLYCNF.CFG")},
      {"opening the board's directory", FirstOperation(operations, "opendir", "")},
      {"reading the display area", FirstOperation(operations, "readdir", "", displayArea)},
  };
  for (const auto& [what, number] : cases) {
    SCOPED_TRACE(what);
    ScratchDir board;
    makeBoard(board.path());
    const std::string before = Snapshot(board.path(), Links::Followed, SpecialFiles::Marked);
    const FaultRun run = RunWithFaults({kListingArgument}, board.path(), "", {.failAt = number});
    EXPECT_EQ(run.fired.size(), 1u);
    EXPECT_EQ(run.program.exitStatus, 1);
    EXPECT_EQ(ReportProblem(run.program.output, "Path/File access error"), std::nullopt);
    // Nothing is written before the display files: every file stays, and
    // no mglst10.bbs appears beside MGLST10.BBS.
    EXPECT_EQ(Snapshot(board.path(), Links::Followed, SpecialFiles::Marked), before);
  }
}

// An install killed with SIGKILL just before its commit leaves the new
// settings in its temporary beside TALLYCNF.CFG. The next listing run reads
// the settings and removes the temporary first.
TEST(SharedBoard, AKilledInstallsSettingsTemporaryGoesWithTheNextListingRun) {
  long commit = 0;
  {
    ScratchDir board;
    MakeListingBoard(board.path());
    const FaultRun saved = RunWithFaults({kInstallArgument}, board.path(), kInstallInput, {});
    EXPECT_EQ(saved.program.exitStatus, 0) << saved.program.output;
    commit = FirstOperation(saved.operations, "rename", "/TALLYCNF.CFG");
  }
  ScratchDir board;
  MakeListingBoard(board.path());
  const FaultRun killed = RunWithFaults({kInstallArgument}, board.path(), kInstallInput,
                                        {.signalAt = commit, .signal = "KILL"});
  EXPECT_EQ(killed.program.signal, SIGKILL);
  EXPECT_NE(ListingBoardProblem(board.path(), false), std::nullopt)
      << "the killed install left no temporary";
  const ProgramResult listed = RunTallycnf({kListingArgument}, board.path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.output;
  EXPECT_EQ(ListingBoardProblem(board.path(), true), std::nullopt);
}

}  // namespace
}  // namespace tally::testing
