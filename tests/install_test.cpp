// Installs the build into a staging prefix with `cmake --install` and checks
// that the program and its documents land where an operator looks for them,
// and that the installed program runs; builds the program alone, without
// the test packages; and has Debian's lintian check the package.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

extern char** environ;

namespace tally::testing {
namespace {

// Building and packing once, in the plain build, is enough.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// The examples of a nightly run, in docs/examples and installed beside the
// other documents.
constexpr const char* kExamples[] = {"tallycnf.crontab", "tallycnf.service", "tallycnf.timer"};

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

// This process's environment with the given "NAME=value" entries put in.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& setting : settings) replaced |= setting.rfind(name, 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), settings.begin(), settings.end());
  return entries;
}

// Runs a program with its arguments in a directory, its standard input
// empty, its output collected in a file of the scratch directory, with the
// environment entries given set.
CommandResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& outputFile,
                         const std::vector<std::string>& settings = {}) {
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
  std::vector<std::string> environment = EnvironmentWith(settings);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  CommandResult result;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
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

// The program of that name on the PATH, or the empty text.
std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path == nullptr ? "" : path;
  std::size_t at = 0;
  while (at <= directories.size()) {
    std::size_t end = directories.find(':', at);
    if (end == std::string::npos) end = directories.size();
    const std::string candidate = directories.substr(at, end - at) + "/" + name;
    if (end > at && IsExecutableFile(candidate)) return candidate;
    at = end + 1;
  }
  return {};
}

// A cache value of a program that was looked for, empty when not found.
std::string FoundProgram(const std::string& name) {
  const std::string value = CacheValue(name);
  return value.ends_with("-NOTFOUND") ? std::string() : value;
}

// A cache directory of GNUInstallDirs, which leaves it empty in the cache
// while it has its default value.
std::string InstallDirectory(const std::string& name, const std::string& fallback) {
  const std::string value = CacheValue(name);
  return value.empty() ? fallback : value;
}

TEST(Install, PutsProgramAndDocumentsUnderThePrefix) {
  const std::string cmake = CacheValue("CMAKE_COMMAND");
  const std::string sourceDir = CacheValue("CMAKE_HOME_DIRECTORY");
  ASSERT_FALSE(cmake.empty() || sourceDir.empty())
      << "CMakeCache.txt of " << BuildDirectory() << " names no cmake or source directory";
  const std::string bindir = InstallDirectory("CMAKE_INSTALL_BINDIR", "bin");
  const std::string mandir = InstallDirectory("CMAKE_INSTALL_MANDIR", "share/man");
  const std::string docdir = InstallDirectory("CMAKE_INSTALL_DOCDIR", "share/doc/tallycnf");

  ScratchDir scratch;
  const std::string prefix = scratch / "staging";
  const CommandResult install =
      RunCommand({cmake, "--install", BuildDirectory(), "--prefix", prefix}, scratch.path(),
                 scratch / "install.out");
  ASSERT_EQ(install.exitStatus, 0) << install.output;

  const std::string program = prefix + "/" + bindir + "/tallycnf";
  EXPECT_TRUE(IsExecutableFile(program)) << program;
  // The manual page and the changelog are compressed where gzip was found.
  const std::string manualSource = ReadBytesOfFile(sourceDir + "/docs/tallycnf.1");
  const std::string gzip = FoundProgram("TALLY_GZIP");
  const std::string manual =
      prefix + "/" + mandir + "/man1/tallycnf.1" + (gzip.empty() ? "" : ".gz");
  const std::string changelog = prefix + "/" + docdir + "/changelog" + (gzip.empty() ? "" : ".gz");
  ASSERT_TRUE(FileExists(manual)) << manual;
  EXPECT_TRUE(FileExists(changelog)) << changelog;
  if (gzip.empty()) {
    EXPECT_EQ(ReadBytesOfFile(manual), manualSource);
  } else {
    const CommandResult unpacked = RunCommand({gzip, "-dc", manual}, scratch.path(), scratch / "1");
    EXPECT_EQ(unpacked.exitStatus, 0);
    EXPECT_EQ(unpacked.output, manualSource);
  }
  EXPECT_EQ(ReadBytesOfFile(prefix + "/" + docdir + "/copyright"),
            ReadBytesOfFile(sourceDir + "/cmake/copyright"));
  for (const char* example : kExamples) {
    EXPECT_EQ(ReadBytesOfFile(prefix + "/" + docdir + "/examples/" + example),
              ReadBytesOfFile(sourceDir + "/docs/examples/" + example))
        << example;
  }
  // The page's header names the version that the program reports.
  EXPECT_NE(manualSource.find("\"tallycnf " TALLY_PROJECT_VERSION "\""), std::string::npos);

  // The installed program runs from its place: in a directory without
  // settings it reports the missing file and fails.
  const std::string emptyDir = scratch / "no-board";
  MakeDirectory(emptyDir);
  const CommandResult run = RunCommand({program}, emptyDir, scratch / "run.out");
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("File not found in module TALLYCNF at address "), std::string::npos)
      << run.output;
}

// The program alone builds with a C++ compiler, CMake and Ninja: with the
// test suite off, a configure where neither GoogleTest nor libvterm can be
// found succeeds, and the program built runs. With the suite on, the same
// configure fails, which shows that they are out of sight.
TEST(Install, ProgramBuildsWithoutTheTestPackages) {
  if (kSanitizedBuild) GTEST_SKIP() << "the plain build of the suite builds the program alone";
  const std::string cmake = CacheValue("CMAKE_COMMAND");
  const std::string sourceDir = CacheValue("CMAKE_HOME_DIRECTORY");
  const std::string compiler = CacheValue("CMAKE_CXX_COMPILER");
  const std::string ninja = CacheValue("CMAKE_MAKE_PROGRAM");
  ASSERT_FALSE(cmake.empty() || sourceDir.empty() || compiler.empty() || ninja.empty());

  ScratchDir scratch;
  const std::vector<std::string> hidden = {"PKG_CONFIG_LIBDIR=", "PKG_CONFIG_PATH="};
  auto configure = [&](const std::string& buildDir, const std::string& testing) {
    return RunCommand(
        {cmake, "-S", sourceDir, "-B", buildDir, "-G", "Ninja", "-DCMAKE_MAKE_PROGRAM=" + ninja,
         "-DCMAKE_CXX_COMPILER=" + compiler, "-DCMAKE_BUILD_TYPE=Debug",
         "-DBUILD_TESTING=" + testing, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"},
        scratch.path(), buildDir + ".out", hidden);
  };
  const CommandResult withSuite = configure(scratch / "with-suite", "ON");
  EXPECT_NE(withSuite.exitStatus, 0) << withSuite.output;

  const std::string buildDir = scratch / "program";
  const CommandResult configured = configure(buildDir, "OFF");
  ASSERT_EQ(configured.exitStatus, 0) << configured.output;
  const CommandResult built = RunCommand({cmake, "--build", buildDir, "--target", "tallycnf"},
                                         scratch.path(), scratch / "build.out", hidden);
  ASSERT_EQ(built.exitStatus, 0) << built.output;
  const CommandResult version =
      RunCommand({buildDir + "/tallycnf", "--version"}, scratch.path(), scratch / "version.out");
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "tallycnf " TALLY_PROJECT_VERSION "\n");
}

// The service and the timer of the examples pass systemd's own check with
// nothing to say. The check wants the program the service starts to exist,
// so it checks copies whose service starts the program built here instead
// of the installed /usr/bin/tallycnf; the manual page they name is looked
// up in the sources.
TEST(Examples, SystemdUnitsVerifyWithoutAWord) {
  const std::string analyze = ProgramOnPath("systemd-analyze");
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  const std::string sourceDir = CacheValue("CMAKE_HOME_DIRECTORY");
  ASSERT_FALSE(sourceDir.empty());

  ScratchDir scratch;
  const std::string installed = "ExecStart=/usr/bin/tallycnf ";
  std::string service = ReadBytesOfFile(sourceDir + "/docs/examples/tallycnf.service");
  const std::size_t start = service.find(installed);
  ASSERT_NE(start, std::string::npos) << service;
  service.replace(start, installed.size(), "ExecStart=" TALLYCNF_BINARY " ");
  WriteBytesToFile(scratch / "tallycnf.service", service);
  WriteBytesToFile(scratch / "tallycnf.timer",
                   ReadBytesOfFile(sourceDir + "/docs/examples/tallycnf.timer"));

  std::vector<std::string> command = {analyze, "verify"};
  std::vector<std::string> settings;
  if (ProgramOnPath("man").empty()) {
    command.push_back("--man=no");  // nothing to look the page up with
  } else {
    MakeDirectory(scratch / "man");
    MakeDirectory(scratch / "man/man1");
    WriteBytesToFile(scratch / "man/man1/tallycnf.1",
                     ReadBytesOfFile(sourceDir + "/docs/tallycnf.1"));
    settings.push_back("MANPATH=" + scratch / "man");
  }
  command.insert(command.end(), {scratch / "tallycnf.timer", scratch / "tallycnf.service"});
  // systemd-analyze reports a key it does not know, or a value it cannot
  // parse, and still exits with 0: it must say nothing at all.
  const CommandResult verified =
      RunCommand(command, scratch.path(), scratch / "verify.out", settings);
  EXPECT_EQ(verified.exitStatus, 0) << verified.output;
  EXPECT_EQ(verified.output, "");
}

// The Debian package as CPack makes it passes Debian's own checker with no
// error and no warning. Where lintian is not installed there is nothing to
// check with.
TEST(Package, LintianReportsNoErrorAndNoWarning) {
  if (kSanitizedBuild) GTEST_SKIP() << "the package is made from the plain build";
  const std::string lintian = ProgramOnPath("lintian");
  if (lintian.empty()) GTEST_SKIP() << "lintian is not installed";
  const std::string cmake = CacheValue("CMAKE_COMMAND");
  ASSERT_FALSE(cmake.empty());
  const std::string cpack = cmake.substr(0, cmake.rfind('/') + 1) + "cpack";

  ScratchDir scratch;
  const CommandResult packed =
      RunCommand({cpack, "-G", "DEB", "--config", BuildDirectory() + "/CPackConfig.cmake", "-B",
                  scratch.path()},
                 scratch.path(), scratch / "cpack.out");
  ASSERT_EQ(packed.exitStatus, 0) << packed.output;
  // tallycnf_VERSION_ARCHITECTURE.deb
  std::string package;
  std::istringstream names(ListDirectory(scratch.path()));
  for (std::string name; names >> name;) {
    if (name.starts_with("tallycnf_" TALLY_PROJECT_VERSION "_") && name.ends_with(".deb")) {
      package = scratch / name;
    }
  }
  ASSERT_FALSE(package.empty()) << ListDirectory(scratch.path()) << packed.output;

  const CommandResult checked = RunCommand({lintian, "--fail-on", "error,warning", package},
                                           scratch.path(), scratch / "lintian.out");
  EXPECT_EQ(checked.exitStatus, 0) << checked.output;
  for (const char* tag : {"E: ", "W: "}) {
    EXPECT_EQ(checked.output.find(tag), std::string::npos) << checked.output;
  }
}

}  // namespace
}  // namespace tally::testing
