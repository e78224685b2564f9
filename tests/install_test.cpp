// Installs the build into a staging prefix with `cmake --install` and checks
// that the program and its manual page land where an operator looks for
// them, and that the installed program runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

extern char** environ;

namespace tally::testing {
namespace {

// The build directory holds the program (it lands at its top).
std::string BuildDirectory() {
  const std::string binary = TALLYCNF_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

// The value of NAME in the build's CMakeCache.txt ("NAME:TYPE=value").
std::string CacheValue(const std::string& name) {
  const std::string cache = ReadBytesOfFile(BuildDirectory() + "/CMakeCache.txt");
  std::size_t at = 0;
  while (at < cache.size()) {
    std::size_t end = cache.find('\n', at);
    if (end == std::string::npos) end = cache.size();
    const std::string line = cache.substr(at, end - at);
    if (line.rfind(name + ":", 0) == 0) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) return line.substr(equals + 1);
    }
    at = end + 1;
  }
  return {};
}

struct CommandResult {
  int exitStatus = -1;
  std::string output;  // standard output and standard error together
};

// Runs a program with its arguments in a directory, its standard input
// empty, its output collected in a file of the scratch directory.
CommandResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no terminal to draw on

  std::vector<std::string> copies = command;
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);

  CommandResult result;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.output = ReadBytesOfFile(outputFile);
  return result;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

TEST(Install, PutsProgramAndManualPageUnderThePrefix) {
  const std::string cmake = CacheValue("CMAKE_COMMAND");
  const std::string sourceDir = CacheValue("CMAKE_HOME_DIRECTORY");
  ASSERT_FALSE(cmake.empty() || sourceDir.empty())
      << "CMakeCache.txt of " << BuildDirectory() << " names no cmake or source directory";
  // GNUInstallDirs leaves a directory empty in the cache while it has its
  // default value.
  std::string bindir = CacheValue("CMAKE_INSTALL_BINDIR");
  std::string mandir = CacheValue("CMAKE_INSTALL_MANDIR");
  if (bindir.empty()) bindir = "bin";
  if (mandir.empty()) mandir = "share/man";

  ScratchDir scratch;
  const std::string prefix = scratch / "staging";
  const CommandResult install =
      RunCommand({cmake, "--install", BuildDirectory(), "--prefix", prefix}, scratch.path(),
                 scratch / "install.out");
  ASSERT_EQ(install.exitStatus, 0) << install.output;

  const std::string program = prefix + "/" + bindir + "/tallycnf";
  const std::string manual = prefix + "/" + mandir + "/man1/tallycnf.1";
  EXPECT_TRUE(IsExecutableFile(program)) << program;
  ASSERT_TRUE(FileExists(manual)) << manual;
  EXPECT_EQ(ReadBytesOfFile(manual), ReadBytesOfFile(sourceDir + "/docs/tallycnf.1"));

  // The installed program runs from its place: in a directory without
  // settings it reports the missing file and fails.
  const std::string emptyDir = scratch / "no-board";
  MakeDirectory(emptyDir);
  const CommandResult run = RunCommand({program}, emptyDir, scratch / "run.out");
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("File not found in module TALLYCNF at address "), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace tally::testing
