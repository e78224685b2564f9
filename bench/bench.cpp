// tallybench: what a listing run costs, next to the least that writing the
// same files can cost.
//
// For each board it times `tallycnf` as a whole process (no terminal, as from
// a scheduler) in the two cases a board meets: the first run, into an empty
// display area, and the re-run of every night, over the files of the last
// run. Beside each, in the same rounds, it times two floors for the same
// output:
//   - `cp -r` of the files the run writes: into a new directory for the first
//     run, over the existing copy for the re-run (cp writes into the old
//     files, so it is not atomic, but it is what an operator would compare);
//   - atomic_floor, a minimal C program that writes the same files by
//     temporary + rename, the least an atomic replacement can cost.
// Every timed step starts after a syncfs of the file system, so that no step
// pays for the write-back of the one before; the contenders take turns in
// every round (their order rotating) and the table shows medians, so that
// the ratios come from one run on one machine in one state.
//
// It also prints the peak resident memory of the program (ru_maxrss from
// wait4) and the bytes that one run sends to an 80 x 25 terminal (the
// program run under a pseudo-terminal, every byte read from its master side
// counted), and checks that every contender left exactly the same files.
//
// Boards: 100 conferences with 5 levels (10 files), with 100 levels (200
// files), and five such boards of 100 levels (1000 files). A settings file
// holds at most 100 levels, so 1000 files take five boards, each its own run
// of each contender; all sides of that row are the sum of five processes.
//
// A third floor, atomic_floor --sync, syncs each temporary's data before its
// rename (and the directory at the end), as the program does.
//
// The exit status is 0 when every row meets the targets: on a disk a first
// run at most 1.2 x `cp -r` into a new directory and a re-run at most 1.25 x
// the unsynced atomic floor; in memory (tmpfs, where a sync costs nothing)
// 1.0 and 1.10 (both in the rows of 200 and 1000 files, where writing the
// files is most of the time); peak memory at most 2.5 MiB, under 16 KiB to
// the terminal. A re-run is
// held to the floor rather than to `cp -r` over the old files, which keeps
// the old inodes and so costs less than any atomic replacement can; that
// ratio stays in the table for comparison.
//
//   tallybench [--runs N] [--program PATH] [--keep]
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- failures

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "tallybench: %s\n", what.c_str());
  std::exit(2);
}

[[noreturn]] void FailSystem(const std::string& what) {
  Fail(what + ": " + std::strerror(errno));
}

// ------------------------------------------------------------------ files

void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailSystem("create " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) FailSystem("write " + path);
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) FailSystem("close " + path);
}

std::string ReadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailSystem("open " + path);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) FailSystem("read " + path);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

// A file of the given length whose contents do not matter (sparse).
void WriteFileOfLength(const std::string& path, off_t length) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailSystem("create " + path);
  if (ftruncate(fd, length) != 0) FailSystem("truncate " + path);
  if (close(fd) != 0) FailSystem("close " + path);
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) FailSystem("mkdir " + path);
}

std::vector<std::string> NamesIn(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) FailSystem("opendir " + directory);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

enum class Top { Keep, Remove };

// Empties a directory of plain files, or removes a whole tree.
void RemoveTree(const std::string& path, Top top) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    for (const std::string& name : NamesIn(path)) RemoveTree(path + "/" + name, Top::Remove);
    if (top == Top::Remove && rmdir(path.c_str()) != 0) FailSystem("rmdir " + path);
  } else if (unlink(path.c_str()) != 0) {
    FailSystem("unlink " + path);
  }
}

// Fails unless the directory holds exactly the files of the reference
// directory, byte for byte, and nothing else.
void CheckSameFiles(const std::string& directory, const std::string& reference,
                    const std::string& who) {
  const std::vector<std::string> names = NamesIn(directory);
  if (names != NamesIn(reference)) Fail(who + " left other names in " + directory);
  for (const std::string& name : names) {
    if (ReadFile(directory + "/" + name) != ReadFile(reference + "/" + name)) {
      Fail(who + " wrote other bytes to " + directory + "/" + name);
    }
  }
}

// Writes the file system's dirty data and journal out, so that the next
// timed step starts from a quiet disk.
void SyncFileSystem(const std::string& anyPath) {
  const int fd = open(anyPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) FailSystem("open " + anyPath);
  if (syncfs(fd) != 0) FailSystem("syncfs");
  close(fd);
}

// -------------------------------------------------------------- the boards

struct BoardShape {
  int conferences;
  int levels;
};

// One 128-byte conference record: access level (signed 16-bit, little-endian),
// a byte the program does not read, the description length and 40 bytes of
// description, then 84 bytes the program does not read.
std::string ConferenceRecord(int accessLevel, const std::string& description) {
  std::string record(128, '\0');
  const auto word = static_cast<std::uint16_t>(accessLevel);
  record[0] = static_cast<char>(word & 0xFF);
  record[1] = static_cast<char>(word >> 8);
  record[3] = static_cast<char>(description.size());
  std::string field = description;
  field.resize(40, ' ');
  record.replace(4, 40, field);
  return record;
}

// A board in directory dir: sfmconf.dat, MSGS/sfmsgNN.idx, an empty DISP/
// and TALLYCNF.CFG with levels spread evenly over 1 to 100. The boards of
// one row differ by their seed.
void WriteBoard(const std::string& dir, BoardShape shape, int seed) {
  MakeDirectory(dir);
  MakeDirectory(dir + "/MSGS");
  MakeDirectory(dir + "/DISP");
  const std::string words = "Benchmark conference on every topic under the sun";
  std::string conferences;
  for (int k = 1; k <= shape.conferences; ++k) {
    const int access = (k * 37 + seed) % 100 + 1;
    const auto length = static_cast<std::size_t>(10 + (k * 7 + seed) % 31);
    conferences += ConferenceRecord(access, words.substr(0, length));
    char name[32];
    std::snprintf(name, sizeof name, "/MSGS/sfmsg%02d.idx", k);
    WriteFileOfLength(dir + name, static_cast<off_t>(((k * 53 + seed) % 700) * 16));
  }
  WriteFile(dir + "/sfmconf.dat", conferences);
  std::string settings = "MSGS\\\r\nDISP\\\r\n";
  for (int i = 1; i <= shape.levels; ++i) {
    settings += std::to_string(i * 100 / shape.levels) + "\r\n";
  }
  WriteFile(dir + "/TALLYCNF.CFG", settings);
}

// ------------------------------------------------------------- processes

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct ProcessResult {
  int status = -1;     // exit status, or -1 when killed by a signal
  double seconds = 0;  // wall time from fork to the end of wait4
  long maxRssKiB = 0;  // ru_maxrss of the child
  std::size_t terminalBytes = 0;
};

std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

ProcessResult Finish(pid_t pid, double started) {
  ProcessResult result;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) FailSystem("wait4");
  }
  result.seconds = Now() - started;
  result.maxRssKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Runs a command in a directory in a session of its own (so it has no
// terminal to draw on), standard input empty, standard output and error to
// a file (or /dev/null).
ProcessResult RunDetached(std::vector<std::string> command, const std::string& directory,
                          const std::string& outputPath = "/dev/null") {
  std::vector<char*> argv = ArgumentVector(command);
  const double started = Now();
  const pid_t pid = fork();
  if (pid < 0) FailSystem("fork");
  if (pid == 0) {
    setsid();
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return Finish(pid, started);
}

// Runs the program on a pseudo-terminal of 80 x 25 and counts every byte it
// sends there. A cursor position request gets the answer "row 1, column 1".
ProcessResult RunOnTerminal(std::vector<std::string> command, const std::string& directory) {
  std::vector<char*> argv = ArgumentVector(command);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const double started = Now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) FailSystem("forkpty");
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::size_t bytes = 0;
  std::string recent;  // the tail of the output, to spot requests split over reads
  const double deadline = started + 60;
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    const int ready = poll(&fd, 1, 1000);
    if (ready < 0 && errno != EINTR) FailSystem("poll");
    if (Now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (ready <= 0) continue;
    char buffer[8192];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program and its terminal are gone
    bytes += static_cast<std::size_t>(n);
    recent.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = recent.find("\x1b[6n")) != std::string::npos;) {
      recent.erase(0, at + 4);
      const char answer[] = "\x1b[1;1R";
      if (write(master, answer, sizeof answer - 1) < 0) FailSystem("write to terminal");
    }
    if (recent.size() > 8) recent.erase(0, recent.size() - 8);
  }
  ProcessResult result = Finish(pid, started);
  close(master);
  result.terminalBytes = bytes;
  return result;
}

// ------------------------------------------------------------ measurement

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Whether a row's times are held to the targets. With few files the fixed
// costs of a run (starting, the settings, the conference file, one look at
// every index file), which neither floor has, are most of its time; such a
// row shows its ratios for reference only.
enum class Timing { Held, Reference };

struct Row {
  std::string label;
  BoardShape shape;
  int boards;
  Timing timing;
};

struct Tools {
  std::string program;
  std::string cp;
  std::string floor;
};

// The three contenders, and the two cases each is timed in.
enum Contender { kProgram, kCopy, kFloor, kSyncedFloor, kContenders };
enum Case { kFirstRun, kReRun, kCases };

// Where each contender writes on a board.
const char* const kOutputDirectory[kContenders] = {"DISP", "COPY", "FLOOR", "SYNCED"};

struct Figures {
  std::size_t files = 0;
  // Medians, all boards of the row together.
  double seconds[kCases][kContenders] = {};
  long maxRssKiB = 0;             // most any run of the program used
  std::size_t terminalBytes = 0;  // most any run sent
};

// One timed step: a contender writes its files on one board, into an empty
// area (first run) or over the files it wrote before (re-run).
double TimeStep(const Tools& tools, const std::string& board, Contender who, Case when,
                Figures& figures) {
  const std::string out = board + "/" + kOutputDirectory[who];
  if (when == kFirstRun) {
    // Every first run writes into a new directory, so that no contender
    // inherits the blocks that an earlier round's directory grew to (a
    // directory never shrinks). The program and the floor are given theirs;
    // cp -r makes its own.
    RemoveTree(out, Top::Remove);
    if (who != kCopy) MakeDirectory(out);
  }
  SyncFileSystem(board);
  ProcessResult r;
  switch (who) {
    case kProgram:
      r = RunDetached({tools.program}, board);
      figures.maxRssKiB = std::max(figures.maxRssKiB, r.maxRssKiB);
      break;
    case kCopy:
      r = when == kFirstRun ? RunDetached({tools.cp, "-r", board + "/OUT", out}, board)
                            : RunDetached({tools.cp, "-r", board + "/OUT/.", out}, board);
      break;
    case kFloor: r = RunDetached({tools.floor, board + "/OUT", out}, board); break;
    case kSyncedFloor: r = RunDetached({tools.floor, "--sync", board + "/OUT", out}, board); break;
    default: Fail("no such contender");
  }
  if (r.status != 0) {
    Fail(std::string(kOutputDirectory[who]) + " step failed on " + board + " with status " +
         std::to_string(r.status));
  }
  return r.seconds;
}

Figures Measure(const Row& row, const std::string& work, const Tools& tools, int runs) {
  std::vector<std::string> boards;
  for (int b = 0; b < row.boards; ++b) {
    boards.push_back(work + "/board" + std::to_string(b));
    WriteBoard(boards.back(), row.shape, b);
  }

  // A first run on each board checks that the program does its job and
  // gives the output (OUT) that the floors write; the floor's directory
  // must exist before its first run.
  Figures figures;
  for (const std::string& board : boards) {
    const std::string log = work + "/first-run.out";
    const ProcessResult first = RunDetached({tools.program}, board, log);
    if (first.status != 0) {
      Fail("tallycnf failed on " + board + " with status " + std::to_string(first.status) + ": " +
           ReadFile(log));
    }
    const std::size_t files = NamesIn(board + "/DISP").size();
    if (files != static_cast<std::size_t>(2 * row.shape.levels)) {
      Fail("tallycnf wrote " + std::to_string(files) + " files on " + board + ", not " +
           std::to_string(2 * row.shape.levels));
    }
    figures.files += files;
    if (RunDetached({tools.cp, "-r", board + "/DISP", board + "/OUT"}, board).status != 0) {
      Fail("cp -r of the output failed");
    }
    MakeDirectory(board + "/FLOOR");
    MakeDirectory(board + "/SYNCED");
  }

  std::vector<double> times[kCases][kContenders];
  for (int run = 0; run < runs; ++run) {
    for (int when = 0; when < kCases; ++when) {
      for (int turn = 0; turn < kContenders; ++turn) {
        const auto who = static_cast<Contender>((turn + run) % kContenders);
        double total = 0;
        for (const std::string& board : boards) {
          total += TimeStep(tools, board, who, static_cast<Case>(when), figures);
        }
        times[when][who].push_back(total);
      }
    }
  }
  for (int when = 0; when < kCases; ++when) {
    for (int who = 0; who < kContenders; ++who) {
      figures.seconds[when][who] = Median(times[when][who]);
    }
  }

  // After a re-run each contender's area holds exactly the output: nothing
  // lost, nothing left over (no temporary file).
  for (const std::string& board : boards) {
    for (const char* out : kOutputDirectory) {
      CheckSameFiles(board + "/" + out, board + "/OUT", out);
    }
  }

  // Once on a terminal, into an empty area, for the bytes it is sent.
  for (const std::string& board : boards) {
    RemoveTree(board + "/DISP", Top::Keep);
    const ProcessResult r = RunOnTerminal({tools.program}, board);
    if (r.status != 0) Fail("tallycnf failed on a terminal on " + board);
    figures.maxRssKiB = std::max(figures.maxRssKiB, r.maxRssKiB);
    figures.terminalBytes = std::max(figures.terminalBytes, r.terminalBytes);
  }
  return figures;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  Fail("no " + name + " on the PATH");
}

// The targets, all rows alike, for a real disk and for a file system in
// memory (tmpfs), where a sync costs nothing and the calls are all there is.
struct Targets {
  double firstRun;  // x cp -r into a new directory
  double reRun;     // x atomic_floor (unsynced) over the existing files
};
constexpr Targets kDiskTargets{1.2, 1.25};
constexpr Targets kMemoryTargets{1.0, 1.10};
constexpr long kRssTargetKiB = 2560;            // at most
constexpr std::size_t kTerminalTarget = 16384;  // bytes, under

bool InMemory(const std::string& path) {
  struct statfs info {};
  return statfs(path.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// A ratio with as many digits as it takes for the shown figure to meet the
// target exactly when the ratio does (1.1004 against 1.10 shows as 1.1004,
// never as 1.10): a miss never reads as a pass.
std::string RatioText(double ratio, double target) {
  char text[32];
  for (int digits = 2;; ++digits) {
    std::snprintf(text, sizeof text, "%.*f", digits, ratio);
    if ((std::strtod(text, nullptr) <= target) == (ratio <= target) || digits >= 8) return text;
  }
}

// A ratio as the table of targets shows it: in brackets when the row is not
// held to the time targets.
std::string RatioCell(double ratio, double target, Timing timing) {
  const std::string text = RatioText(ratio, target);
  return timing == Timing::Held ? text + " " : "(" + text + ")";
}

void PrintTimes(const std::vector<Row>& rows, const std::vector<Figures>& figures, Case when) {
  std::printf(
      "%-22s  files  tallycnf     cp -r     floor    synced   x cp  x floor  x synced  "
      "floor/cp  synced/floor\n",
      when == kFirstRun ? "first run, ms" : "re-run, ms");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double* s = figures[i].seconds[when];
    std::printf("%-22s %6zu %9.2f %9.2f %9.2f %9.2f %6.2f %8.2f %9.2f %9.2f %13.2f\n",
                rows[i].label.c_str(), figures[i].files, s[kProgram] * 1e3, s[kCopy] * 1e3,
                s[kFloor] * 1e3, s[kSyncedFloor] * 1e3, s[kProgram] / s[kCopy],
                s[kProgram] / s[kFloor], s[kProgram] / s[kSyncedFloor], s[kFloor] / s[kCopy],
                s[kSyncedFloor] / s[kFloor]);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 11;
  Tools tools{TALLYCNF_BINARY, "", TALLYBENCH_FLOOR};
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--program" && i + 1 < argc) {
      tools.program = argv[++i];
    } else if (arg == "--keep") {
      keep = true;
    } else {
      Fail("usage: tallybench [--runs N] [--program PATH] [--keep]");
    }
  }
  if (access(tools.program.c_str(), X_OK) != 0) Fail("no program at " + tools.program);
  if (access(tools.floor.c_str(), X_OK) != 0) Fail("no " + tools.floor + " (target tallybench)");
  tools.cp = FindProgram("cp");

  const char* tmp = std::getenv("TMPDIR");
  std::string work =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tallybench.XXXXXX";
  if (mkdtemp(work.data()) == nullptr) FailSystem("mkdtemp");

  // How much of a child's ru_maxrss is the starting itself: a forked copy
  // of this driver counts until the exec, and a trivial program after it.
  const ProcessResult trivial = RunDetached({FindProgram("true")}, work);

  std::printf("tallybench: %s, median of %d rounds, in %s\n\n", tools.program.c_str(), runs,
              work.c_str());

  const std::vector<Row> rows = {
      {"100 conf, 5 levels", {100, 5}, 1, Timing::Reference},
      {"100 conf, 100 levels", {100, 100}, 1, Timing::Held},
      {"5 boards 100 x 100", {100, 100}, 5, Timing::Held},
  };
  std::vector<Figures> figures;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string dir = work + "/row" + std::to_string(i);
    MakeDirectory(dir);
    figures.push_back(Measure(rows[i], dir, tools, runs));
  }
  PrintTimes(rows, figures, kFirstRun);
  PrintTimes(rows, figures, kReRun);
  std::printf(
      "cp -r: into a new directory (first run), over the existing copy (re-run).\n"
      "floor: atomic_floor, the same files by temporary + rename; synced: the same\n"
      "with each temporary's data synced before its rename and the directory after\n"
      "the last. The 1000-file row is five boards, five processes on each side.\n\n");

  const bool inMemory = InMemory(work);
  const Targets targets = inMemory ? kMemoryTargets : kDiskTargets;
  std::printf("targets (%s)%*s first run           re-run  peak RSS KiB  to 80x25 terminal\n",
              inMemory ? "tmpfs" : "disk", inMemory ? 10 : 11, "");
  std::printf(
      "                       <= %.2f x cp  <= %.2f x floor     <= %5ld      < %5zu bytes\n",
      targets.firstRun, targets.reRun, kRssTargetKiB, kTerminalTarget);
  bool allMet = true;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Figures& f = figures[i];
    const double first = f.seconds[kFirstRun][kProgram] / f.seconds[kFirstRun][kCopy];
    const double again = f.seconds[kReRun][kProgram] / f.seconds[kReRun][kFloor];
    const Timing timing = rows[i].timing;
    const bool timeMet =
        timing == Timing::Reference || (first <= targets.firstRun && again <= targets.reRun);
    const bool met = timeMet && f.maxRssKiB <= kRssTargetKiB && f.terminalBytes < kTerminalTarget;
    allMet = allMet && met;
    std::printf("%-22s %12s %16s %13ld %13zu bytes  %s\n", rows[i].label.c_str(),
                RatioCell(first, targets.firstRun, timing).c_str(),
                RatioCell(again, targets.reRun, timing).c_str(), f.maxRssKiB, f.terminalBytes,
                met ? "met" : "MISSED");
  }
  std::printf(
      "In brackets: not held to the time targets; with 10 files the fixed costs of a\n"
      "run, which the floors do not have, are most of its time.\n");
  std::printf(
      "\nPeak RSS includes what starting costs: /bin/true started the same way shows %ld KiB.\n",
      trivial.maxRssKiB);

  if (!keep) RemoveTree(work, Top::Remove);
  return allMet ? 0 : 1;
}
