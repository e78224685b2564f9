// tallybench: what a listing run costs, next to the least that writing the
// same files can cost.
//
// For each board it times `tallycnf` as a whole process (no terminal, as from
// a scheduler) over several runs, and beside it, in the same loop, `cp -r` of
// the files that the run writes into an empty directory: the floor for
// putting that output on disk. It prints the medians and their ratio, the
// peak resident memory of the program (ru_maxrss from wait4), and the bytes
// that one run sends to an 80 x 25 terminal (the program run under a
// pseudo-terminal, every byte read from its master side counted). One more
// column times the program with fsync and fdatasync made empty (a preloaded
// library), to show what making the files durable costs: cp -r syncs nothing.
//
// Boards: 100 conferences with 5 levels (10 files), with 100 levels (200
// files), and five such boards of 100 levels (1000 files). A settings file
// holds at most 100 levels, so 1000 files take five boards, each its own run
// of the program and its own cp -r; both sides of that row are the sum of
// five processes.
//
//   tallybench [--runs N] [--program PATH] [--keep]
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// Empties a directory of plain files, or removes a whole tree.
void RemoveTree(const std::string& path, bool keepTop) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    for (const std::string& name : NamesIn(path)) RemoveTree(path + "/" + name, false);
    if (!keepTop && rmdir(path.c_str()) != 0) FailSystem("rmdir " + path);
  } else if (unlink(path.c_str()) != 0) {
    FailSystem("unlink " + path);
  }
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
// a file (or /dev/null), with a library preloaded when one is named.
ProcessResult RunDetached(std::vector<std::string> command, const std::string& directory,
                          const std::string& outputPath = "/dev/null",
                          const std::string& preload = "") {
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
    if (!preload.empty()) setenv("LD_PRELOAD", preload.c_str(), 1);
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

struct Row {
  std::string label;
  BoardShape shape;
  int boards;
};

struct Figures {
  std::size_t files = 0;
  double programSeconds = 0;   // median, all boards of the row together
  double copySeconds = 0;      // median, all boards of the row together
  double unsyncedSeconds = 0;  // median, the program without fsync
  double terminalSeconds = 0;  // median of the runs on the terminal
  long maxRssKiB = 0;
  std::size_t terminalBytes = 0;  // most any one run sent
};

Figures Measure(const Row& row, const std::string& work, const std::string& program,
                const std::string& cp, const std::string& noFsync, int runs) {
  std::vector<std::string> boards;
  for (int b = 0; b < row.boards; ++b) {
    boards.push_back(work + "/board" + std::to_string(b));
    WriteBoard(boards.back(), row.shape, b);
  }

  // A first run on each board checks that the program does its job and
  // gives the output that the copy floor copies.
  Figures figures;
  for (std::size_t b = 0; b < boards.size(); ++b) {
    const std::string log = work + "/first-run.out";
    const ProcessResult first = RunDetached({program}, boards[b], log);
    if (first.status != 0) {
      FILE* f = std::fopen(log.c_str(), "r");
      std::string said;
      for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;) said += static_cast<char>(c);
      if (f != nullptr) std::fclose(f);
      Fail("tallycnf failed on " + boards[b] + " with status " + std::to_string(first.status) +
           ": " + said);
    }
    const std::size_t files = NamesIn(boards[b] + "/DISP").size();
    if (files != static_cast<std::size_t>(2 * row.shape.levels)) {
      Fail("tallycnf wrote " + std::to_string(files) + " files on " + boards[b] + ", not " +
           std::to_string(2 * row.shape.levels));
    }
    figures.files += files;
    const ProcessResult copy =
        RunDetached({cp, "-r", boards[b] + "/DISP", boards[b] + "/OUT"}, work);
    if (copy.status != 0) Fail("cp -r of the output failed");
  }

  std::vector<double> programTimes, copyTimes, unsyncedTimes, terminalTimes;
  for (int run = 0; run < runs; ++run) {
    double programTotal = 0;
    for (const std::string& board : boards) {
      RemoveTree(board + "/DISP", true);
      const ProcessResult r = RunDetached({program}, board);
      if (r.status != 0) Fail("tallycnf failed on " + board);
      programTotal += r.seconds;
      figures.maxRssKiB = std::max(figures.maxRssKiB, r.maxRssKiB);
    }
    programTimes.push_back(programTotal);

    double copyTotal = 0;
    for (const std::string& board : boards) {
      const std::string into = board + "/COPY";
      RemoveTree(into, false);
      MakeDirectory(into);
      const ProcessResult r = RunDetached({cp, "-r", board + "/OUT/.", into}, work);
      if (r.status != 0) Fail("cp -r failed");
      copyTotal += r.seconds;
    }
    copyTimes.push_back(copyTotal);

    double unsyncedTotal = 0;
    for (const std::string& board : boards) {
      RemoveTree(board + "/DISP", true);
      const ProcessResult r = RunDetached({program}, board, "/dev/null", noFsync);
      if (r.status != 0) Fail("tallycnf failed without fsync on " + board);
      unsyncedTotal += r.seconds;
    }
    unsyncedTimes.push_back(unsyncedTotal);

    double terminalTotal = 0;
    for (const std::string& board : boards) {
      RemoveTree(board + "/DISP", true);
      const ProcessResult r = RunOnTerminal({program}, board);
      if (r.status != 0) Fail("tallycnf failed on a terminal on " + board);
      terminalTotal += r.seconds;
      figures.maxRssKiB = std::max(figures.maxRssKiB, r.maxRssKiB);
      figures.terminalBytes = std::max(figures.terminalBytes, r.terminalBytes);
    }
    terminalTimes.push_back(terminalTotal);
  }
  figures.programSeconds = Median(programTimes);
  figures.copySeconds = Median(copyTimes);
  figures.unsyncedSeconds = Median(unsyncedTimes);
  figures.terminalSeconds = Median(terminalTimes);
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

}  // namespace

int main(int argc, char** argv) {
  int runs = 11;
  std::string program = TALLYCNF_BINARY;
  const std::string noFsync = TALLYBENCH_NOFSYNC;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (arg == "--keep") {
      keep = true;
    } else {
      Fail("usage: tallybench [--runs N] [--program PATH] [--keep]");
    }
  }
  if (access(program.c_str(), X_OK) != 0) Fail("no program at " + program);
  if (access(noFsync.c_str(), R_OK) != 0) Fail("no " + noFsync + " (build target tallybench)");
  const std::string cp = FindProgram("cp");

  const char* tmp = std::getenv("TMPDIR");
  std::string work =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tallybench.XXXXXX";
  if (mkdtemp(work.data()) == nullptr) FailSystem("mkdtemp");

  // How much of a child's ru_maxrss is the starting itself: a forked copy
  // of this driver counts until the exec, and a trivial program after it.
  const ProcessResult trivial = RunDetached({FindProgram("true")}, work);

  std::printf("tallybench: %s, median of %d runs, in %s\n\n", program.c_str(), runs, work.c_str());

  const std::vector<Row> rows = {
      {"100 conf, 5 levels", {100, 5}, 1},
      {"100 conf, 100 levels", {100, 100}, 1},
      {"5 boards 100 x 100", {100, 100}, 5},
  };
  std::vector<Figures> figures;
  std::printf("wall time, ms          files  tallycnf    cp -r  ratio  no fsync  ratio  on tty\n");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string dir = work + "/row" + std::to_string(i);
    MakeDirectory(dir);
    const Figures f = Measure(rows[i], dir, program, cp, noFsync, runs);
    std::printf("%-22s %6zu %9.2f %8.2f %6.2f %9.2f %6.2f %7.2f\n", rows[i].label.c_str(), f.files,
                f.programSeconds * 1e3, f.copySeconds * 1e3, f.programSeconds / f.copySeconds,
                f.unsyncedSeconds * 1e3, f.unsyncedSeconds / f.copySeconds,
                f.terminalSeconds * 1e3);
    std::fflush(stdout);
    figures.push_back(f);
  }
  std::printf("\none run of tallycnf     files  peak RSS KiB  bytes to 80x25 terminal\n");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::printf("%-22s %6zu %13ld %24zu\n", rows[i].label.c_str(), figures[i].files,
                figures[i].maxRssKiB, figures[i].terminalBytes);
  }
  std::printf(
      "\nThe 1000-file row is five boards, five processes on each side. \"no fsync\" is\n"
      "tallycnf with fsync made empty; \"on tty\" is tallycnf on the pseudo-terminal.\n"
      "Peak RSS includes what starting costs: /bin/true started the same way shows %ld KiB.\n\n",
      trivial.maxRssKiB);

  const Figures& central = figures[1];
  const double ratio = central.programSeconds / central.copySeconds;
  const bool timeOk = ratio <= 1.5;
  const bool rssOk = central.maxRssKiB < 4096;
  const bool bytesOk = central.terminalBytes < 16384;
  std::printf("targets, 200 files:\n");
  std::printf("  wall time   %8.2f x the copy floor  (at most 1.50)   %s\n", ratio,
              timeOk ? "met" : "MISSED");
  std::printf("  peak RSS    %8ld KiB                (under 4096)     %s\n", central.maxRssKiB,
              rssOk ? "met" : "MISSED");
  std::printf("  to terminal %8zu bytes              (under 16384)    %s\n", central.terminalBytes,
              bytesOk ? "met" : "MISSED");

  if (!keep) RemoveTree(work, false);
  return timeOk && rssOk && bytesOk ? 0 : 1;
}
