// The Windows build against this one: the same boards run through both
// programs must give the same display files byte for byte, the same saved
// settings and reports, and the same listing screen cell for cell and
// colour for colour in an 80 x 25 tmux pane. The Windows program runs under
// wine; the test command names it in TALLY_WINDOWS_PROGRAM. Without it (or
// without wine and tmux) every test here is skipped with a notice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/board_builder.h"
#include "support/monotonic_clock.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/virtual_terminal.h"

namespace tally::testing {
namespace {

std::string WindowsProgram() {
  const char* program = std::getenv("TALLY_WINDOWS_PROGRAM");
  return program == nullptr ? std::string() : program;
}

bool Found(const std::string& tool) {
  return RunCommand({"sh", "-c", "command -v " + tool}, ".").exitStatus == 0;
}

class WindowsParity : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WindowsProgram().empty()) GTEST_SKIP() << "no Windows program (TALLY_WINDOWS_PROGRAM)";
    if (!Found("wine")) GTEST_SKIP() << "wine is not installed";
  }

  static ProgramResult RunWindows(const std::vector<std::string>& arguments,
                                  const std::string& directory, const std::string& input = "") {
    std::vector<std::string> command = {"wine", WindowsProgram()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCommand(command, directory, input, 120);
  }
};

// A copy of examples/board.
void CopySampleBoard(const std::string& to) {
  const ProgramResult copy = RunCommand({"cp", "-r", TALLY_SAMPLE_BOARD "/.", to}, ".");
  ASSERT_EQ(copy.exitStatus, 0) << copy.errors;
}

// 100 conferences and 100 security levels: access levels from -20 up,
// several equal; descriptions of every length up to 40 bytes, some with
// code page 437 letters and box glyphs; index files of lengths that are
// and are not whole messages.
void MakeLargeBoard(const std::string& board) {
  std::vector<std::string> records;
  for (int i = 1; i <= 100; ++i) {
    std::string description = "Conference " + std::to_string(i);
    if (i % 7 == 0) description += " \x82t\xE9 \xB0\xDB";
    description.resize(static_cast<std::size_t>(i % 41), '.');
    records.push_back(
        ConferenceRecord({.accessLevel = static_cast<std::int16_t>((i * 37) % 300 - 20),
                          .description = description}));
  }
  WriteConferenceFile(board, records);
  MakeDirectory(board + "/MSGS");
  MakeDirectory(board + "/DISP");
  for (int i = 1; i <= 100; ++i)
    MakeIndexFile(board + "/MSGS", i, (i * i * 7) % 30000 * 16 + i % 3);
  std::vector<std::string> levels;
  for (int i = 1; i <= 100; ++i) levels.push_back(std::to_string((i * 53) % 300 - 5));
  WriteSettings(board, "MSGS\\", "DISP\\", levels);
}

// The log line without its date and time, which differ between the runs.
std::string WithoutTime(std::string log) {
  const std::size_t from = log.find("Ran on :");
  const std::size_t to = log.find(" Found");
  if (from != std::string::npos && to != std::string::npos && to > from) {
    log.erase(from, to - from);
  }
  return log;
}

void ExpectSameFiles(const std::string& onLinux, const std::string& onWindows) {
  const std::string names = ListDirectory(onLinux);
  EXPECT_EQ(ListDirectory(onWindows), names);
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    EXPECT_EQ(ReadBytesOfFile(onWindows + "/" + name), ReadBytesOfFile(onLinux + "/" + name))
        << name;
    start = end + 1;
  }
}

TEST_F(WindowsParity, ListingRunsWriteTheSameDisplayFilesAndLog) {
  struct Board {
    const char* what;
    void (*make)(const std::string&);
    std::size_t files;  // display files written
  };
  const Board boards[] = {{"the sample board", CopySampleBoard, 10},
                          {"100 conferences x 100 levels", MakeLargeBoard, 200}};
  for (const Board& board : boards) {
    ScratchDir onLinux, onWindows;
    board.make(onLinux.path());
    board.make(onWindows.path());
    const ProgramResult linuxRun = RunTallycnf({"-D"}, onLinux.path());
    const ProgramResult windowsRun = RunWindows({"-D"}, onWindows.path());
    EXPECT_EQ(linuxRun.exitStatus, 0) << board.what << ": " << linuxRun.output;
    EXPECT_EQ(windowsRun.exitStatus, 0) << board.what << ": " << windowsRun.output;
    EXPECT_EQ(windowsRun.output, linuxRun.output) << board.what;
    const std::string names = ListDirectory(onLinux / "DISP");
    std::size_t listings = 0;
    for (std::size_t at = 0; (at = names.find("mglst", at)) != std::string::npos; ++at) {
      ++listings;
    }
    EXPECT_EQ(listings, board.files) << board.what;
    ExpectSameFiles(onLinux / "DISP", onWindows / "DISP");
    EXPECT_EQ(WithoutTime(ReadBytesOfFile(onWindows / "TALLYCNF.LOG")),
              WithoutTime(ReadBytesOfFile(onLinux / "TALLYCNF.LOG")))
        << board.what;
  }
}

TEST_F(WindowsParity, InstallRunsFromRedirectedInputSaveAndReportTheSame) {
  const std::vector<std::string> scripts = {
      "  C:\\MSGS \r\nC:\\DISP\r\n10\r\n 50 \r\n\r\ny\r\n",  // saved
      "C:\\MSGS\nC:\\DISP\n-1\n255\n32767\n\nY\n",           // saved, LF line ends
      "C:\\MSGS\r\nC:\\DISP\r\n10\r\n\r\nn\r\n",             // not saved
      "C:\\MSGS\r\nC:\\DISP\r\n10\r\n\r\n",                  // input ends: reported
      "C:\\MSGS\r\nC:\\DISP\r\n99999\r\n\r\ny\r\n",          // a level out of range
  };
  for (const std::string& script : scripts) {
    ScratchDir onLinux, onWindows;
    const ProgramResult linuxRun = RunTallycnf({"INSTALL"}, onLinux.path(), script);
    const ProgramResult windowsRun = RunWindows({"INSTALL"}, onWindows.path(), script);
    EXPECT_EQ(windowsRun.exitStatus, linuxRun.exitStatus) << script;
    EXPECT_EQ(windowsRun.output, linuxRun.output) << script;
    ExpectSameFiles(onLinux.path(), onWindows.path());
  }
}

// One cell of a tmux pane as the operator sees it: a blank shows no
// foreground, and the terminal's default colours are light grey on black.
struct ShownCell {
  char32_t glyph;
  int foreground;
  int background;
  bool operator==(const ShownCell&) const = default;
};

struct PaneScreen {
  std::vector<ShownCell> cells;  // 25 rows of 80
  std::string cursor;            // "column,row" from 0
  std::string dump;
};

std::string Capture(const std::string& socket, const std::string& directory) {
  return RunCommand({"tmux", "-L", socket, "capture-pane", "-p", "-e", "-N"}, directory).output;
}

// Runs the command in a fresh 80 x 25 tmux pane and takes the pane's cells
// and cursor once the command has ended.
PaneScreen RunInPane(const std::string& command, const std::string& directory) {
  static int panes = 0;
  const std::string socket =
      "tallycnf-parity-" + std::to_string(getpid()) + "-" + std::to_string(++panes);
  const std::string done = directory + "/.pane-done";
  const std::string script =
      "cd '" + directory + "' && " + command + "; touch '" + done + "'; exec sleep 600";
  PaneScreen screen;
  const ProgramResult started =
      RunCommand({"env", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "tmux", "-L", socket, "-f", "/dev/null",
                  "new-session", "-d", "-x", "80", "-y", "25", script},
                 directory);
  if (started.exitStatus != 0) {
    ADD_FAILURE() << "tmux did not start: " << started.errors;
    return screen;
  }
  const long long deadline = NowMs() + 60000;
  while (!FileExists(done) && NowMs() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(FileExists(done)) << command << " did not end in its pane";
  const std::string captured = Capture(socket, directory);
  screen.cursor =
      RunCommand({"tmux", "-L", socket, "display-message", "-p", "#{cursor_x},#{cursor_y}"},
                 directory)
          .output;
  RunCommand({"tmux", "-L", socket, "kill-server"}, directory);

  // The captured rows with their colours, drawn again into an emulator.
  VirtualTerminal terminal;
  std::string bytes;
  for (const char c : captured) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  terminal.Feed(bytes);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ShownCell cell{terminal.Glyph(r, c), terminal.Foreground(r, c), terminal.Background(r, c)};
      if (cell.glyph == 0) cell.glyph = U' ';
      if (cell.foreground < 0) cell.foreground = 7;
      if (cell.background < 0) cell.background = 0;
      if (cell.glyph == U' ') cell.foreground = -1;
      screen.cells.push_back(cell);
    }
  }
  screen.dump = terminal.Dump();
  return screen;
}

void ExpectSameScreen(const PaneScreen& onLinux, const PaneScreen& onWindows) {
  ASSERT_EQ(onLinux.cells.size(), 25u * 80u);
  ASSERT_EQ(onWindows.cells.size(), 25u * 80u);
  int differing = 0;
  for (std::size_t i = 0; i < onLinux.cells.size(); ++i) {
    const ShownCell& want = onLinux.cells[i];
    const ShownCell& got = onWindows.cells[i];
    if (want == got) continue;
    if (++differing <= 10) {
      ADD_FAILURE() << "row " << i / 80 + 1 << " column " << i % 80 + 1 << ": glyph U+" << std::hex
                    << static_cast<unsigned>(got.glyph) << " colours " << std::dec << got.foreground
                    << "/" << got.background << ", Linux U+" << std::hex
                    << static_cast<unsigned>(want.glyph) << " " << std::dec << want.foreground
                    << "/" << want.background;
    }
  }
  EXPECT_EQ(differing, 0) << "Linux:\n" << onLinux.dump << "Windows:\n" << onWindows.dump;
  EXPECT_EQ(onWindows.cursor, onLinux.cursor);
}

TEST_F(WindowsParity, TheListingScreenInATmuxPaneIsTheSameCellForCell) {
  if (!Found("tmux")) GTEST_SKIP() << "tmux is not installed";
  ScratchDir onLinux, onWindows;
  CopySampleBoard(onLinux.path());
  CopySampleBoard(onWindows.path());
  const PaneScreen linuxScreen =
      RunInPane("'" + std::string(TALLYCNF_BINARY) + "' -D", onLinux.path());
  const PaneScreen windowsScreen =
      RunInPane("wine '" + WindowsProgram() + "' -D", onWindows.path());
  ExpectSameScreen(linuxScreen, windowsScreen);
  // The screen shows the run's end: the credits were drawn.
  EXPECT_NE(linuxScreen.dump.find("Wrote by"), std::string::npos) << linuxScreen.dump;
}

}  // namespace
}  // namespace tally::testing
