// The Windows file layer under real conditions: names as Windows forms
// them, files that another process holds open, two runs at once, a missing
// directory, a process killed in the middle of a replacement, a full disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "failure/error_locations.h"
#include "platform/input_file.h"
#include "platform/replacement_file.h"
#include "platform/windows/host_names.h"
#include "support/board_builder.h"
#include "support/listing_expectations.h"
#include "support/raised_error.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

std::string ReportLine(const char* message, Location where) {
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", where.segment, where.offset);
  return std::string("\r\n") + message + " in module TALLYCNF at address " + address + "\r\n";
}

// A handle on a file as another program would hold it.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD access, DWORD sharing)
      : handle_(CreateFileW(Wide(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (held()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// A board of three conferences with listings for levels 10 and 50 from an
// earlier run, and an old log.
class WindowsBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSettings(board.path(), "MSGS\\", "DISP\\", {"10", "50"});
    WriteConferenceFile(board.path(),
                        {ConferenceRecord({.accessLevel = 10, .description = "General"}),
                         ConferenceRecord({.accessLevel = 10, .description = ""}),
                         ConferenceRecord({.accessLevel = 30, .description = "Sysop only"})});
    MakeDirectory(board / "MSGS");
    MakeDirectory(board / "DISP");
    MakeIndexFile(board / "MSGS", 1, 3 * 16);
    MakeIndexFile(board / "MSGS", 2, 0);
    MakeIndexFile(board / "MSGS", 3, 1520 * 16);
    for (const char* name : kListings)
      WriteBytesToFile(board / (std::string("DISP/") + name), "old listing");
    WriteBytesToFile(board / "TALLYCNF.LOG", " old line\r\n");
  }

  void ExpectNewListings() const {
    const ExpectedRow row1{"1" + Blanks(10), "General" + Blanks(43), "3" + Blanks(7)};
    const ExpectedRow row2{"2" + Blanks(10), Blanks(50), "0" + Blanks(7)};
    const ExpectedRow row3{"3" + Blanks(10), "Sysop only" + Blanks(40), "1520" + Blanks(4)};
    EXPECT_EQ(ListDirectory(board / "DISP"), "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr");
    EXPECT_EQ(ReadBytesOfFile(board / "DISP/mglst10.bbs"),
              ExpectedPlainFile({row1, row2}, "3" + Blanks(10)));
    EXPECT_EQ(ReadBytesOfFile(board / "DISP/mglst50.clr"),
              ExpectedColourFile({row1, row2, row3}, "1523" + Blanks(7)));
  }

  void ExpectOldListings() const {
    EXPECT_EQ(ListDirectory(board / "DISP"), "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr");
    for (const char* name : kListings) {
      EXPECT_EQ(ReadBytesOfFile(board / (std::string("DISP/") + name)), "old listing") << name;
    }
  }

  static constexpr const char* kListings[] = {"mglst10.bbs", "mglst10.clr", "mglst50.bbs",
                                              "mglst50.clr"};
  ScratchDir board;
};

TEST_F(WindowsBoard, ALogAnotherRunHoldsIsPermissionDeniedAndStaysAsItWas) {
  // A run holds its log open for writing and shares it for reading only.
  const HeldFile log(board / "TALLYCNF.LOG", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_TRUE(log.held());
  const ProgramResult result = RunTallycnf({"-D"}, board.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, ReportLine("Permission denied", at::kLogOpen));
  EXPECT_EQ(result.errors, "tallycnf: TALLYCNF.LOG: in use by another run\n");
  EXPECT_EQ(ReadBytesOfFile(board / "TALLYCNF.LOG"), " old line\r\n");
  ExpectNewListings();
}

TEST_F(WindowsBoard, AListingAReaderHoldsForAMomentIsReplacedOnceItLetsGo) {
  // Opened as the C runtime's fopen opens for reading: nobody may delete it.
  HeldFile reader(board / "DISP/mglst10.bbs", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(reader.held());
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.Release();
  });
  const ProgramResult result = RunTallycnf({}, board.path());
  letGo.join();
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  ExpectNewListings();
}

TEST_F(WindowsBoard, AListingAReaderKeepsOpenIsPermissionDeniedAndStaysWhole) {
  const HeldFile reader(board / "DISP/mglst10.bbs", GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(reader.held());
  const ProgramResult result = RunTallycnf({}, board.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, ReportLine("Permission denied", at::kListingCommitPlain));
  ExpectOldListings();
}

TEST_F(WindowsBoard, ASecondRunOnTheSameListingIsPermissionDenied) {
  // This process replaces the listing under another name for it (another
  // case, the other separator) while the program runs.
  WorkingDirectory here(board.path());
  Board held;
  ReplacementFile first =
      BeginReplacement(held, "disp/MGLST10.BBS", at::kListingCreatePlain, Durability::Regenerated);
  const ProgramResult result = RunTallycnf({}, board.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, ReportLine("Permission denied", at::kListingCreatePlain));
  EXPECT_TRUE(result.errors.starts_with("tallycnf: ")) << result.errors;
  EXPECT_TRUE(result.errors.ends_with("mglst10.bbs: in use by another run\n")) << result.errors;
  WriteBytes(first, "first run", at::kListingWrite);
  CommitReplacement(first, at::kListingCommitPlain);
  EXPECT_EQ(ReadBytesOfFile(board / "DISP/mglst10.bbs"), "first run");
  EXPECT_EQ(ListDirectory(board / "DISP"), "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr");
}

TEST_F(WindowsBoard, DriveLettersEitherSeparatorAndAnyCaseReachTheBoard) {
  // The full path with its drive letter, lower case, forward slashes.
  std::string area = board.path();
  for (char& c : area)
    c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  WriteSettings(board.path(), area + "/msgs/", area + "\\disp\\", {"10", "50"});
  const ProgramResult result = RunTallycnf({}, board.path());
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  ExpectNewListings();
}

// Drive letters are the real drives: a drive variable, which maps a letter
// elsewhere on other systems, is not read, even one that could not serve.
TEST_F(WindowsBoard, TheDriveVariablesAreNotRead) {
  const std::string area = board.path();
  WriteSettings(area, area + "\\MSGS\\", area + "\\DISP\\", {"10", "50"});
  const std::string variable = std::string("TALLYCNF_DRIVE_") + area.substr(0, 1);
  const ScopedVariable drive(variable, "relative\\c");
  const ProgramResult result = RunTallycnf({}, board.path());
  EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, "");
  ExpectNewListings();
}

TEST_F(WindowsBoard, WhatCannotBeOpenedGetsItsMessage) {
  WorkingDirectory here(board.path());
  Board held;
  struct Case {
    std::string name;
    const char* message;
  };
  const Case reading[] = {
      {"MSGS\\sfmsg99.idx", "File not found"}, {"NOWHERE\\sfmsg01.idx", "Path not found"},
      {"MSGS", "Path/File access error"},  // a directory
      {"NUL", "Path/File access error"},   // a device
      {"MSGS\\a|b", "Path not found"},     // no Windows name
  };
  for (const Case& c : reading) {
    const auto report = RaisedError([&] { OpenForReading(held, c.name, at::kIndexOpen); });
    ASSERT_TRUE(report.has_value()) << c.name;
    EXPECT_EQ(MessageText(report->message), c.message) << c.name;
  }
  const Case writing[] = {
      {"NOWHERE\\mglst10.bbs", "Path not found"},
      {"DISP", "Path/File access error"},  // a directory
      {"NUL", "Path/File access error"},   // a device
  };
  for (const Case& c : writing) {
    const auto report = RaisedError(
        [&] { BeginReplacement(held, c.name, at::kListingCreatePlain, Durability::Regenerated); });
    ASSERT_TRUE(report.has_value()) << c.name;
    EXPECT_EQ(MessageText(report->message), c.message) << c.name;
  }
  EXPECT_EQ(ListDirectory(board / "DISP"), "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr");
}

// Run alone as a child of the next test: begins a replacement and ends the
// process at once, as the task manager would, leaving no chance to clean.
TEST(WindowsChild, BeginsAReplacementAndIsKilled) {
  const char* directory = std::getenv("TALLY_CHILD_DIRECTORY");
  if (directory == nullptr) GTEST_SKIP() << "runs only as the child of a killed-replacement test";
  WorkingDirectory here(directory);
  Board held;
  ReplacementFile file =
      BeginReplacement(held, "mglst10.bbs", at::kListingCreatePlain, Durability::Regenerated);
  WriteBytes(file, std::string(100000, 'x'), at::kListingWrite);
  TerminateProcess(GetCurrentProcess(), 9);
}

TEST(WindowsReplacement, AProcessKilledInTheMiddleLeavesTheOldFileAndNoTemporary) {
  ScratchDir dir;
  WriteBytesToFile(dir / "mglst10.bbs", "old listing");
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      std::wstring(L"\"") + self + L"\" --gtest_filter=WindowsChild.BeginsAReplacementAndIsKilled";
  SetEnvironmentVariableW(L"TALLY_CHILD_DIRECTORY", Wide(dir.path()).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &child));
  SetEnvironmentVariableW(L"TALLY_CHILD_DIRECTORY", nullptr);
  WaitForSingleObject(child.hProcess, 30000);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(status, 9u);
  EXPECT_EQ(ListDirectory(dir.path()), "mglst10.bbs");
  EXPECT_EQ(ReadBytesOfFile(dir / "mglst10.bbs"), "old listing");
}

// The process id of a process that has ended.
DWORD EndedProcessId() {
  wchar_t command[] = L"cmd.exe /c exit";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &child)) {
    return 0;
  }
  WaitForSingleObject(child.hProcess, 30000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return child.dwProcessId;
}

TEST_F(WindowsBoard, TemporariesOfEndedRunsGoThoseOfRunsStillGoingStay) {
  const DWORD ended = EndedProcessId();
  ASSERT_NE(ended, 0u);
  const std::string dead = ".mglst10.bbs.tallycnf." + std::to_string(ended) + ".AbC123.tmp";
  const std::string live =
      ".mglst50.clr.tallycnf." + std::to_string(GetCurrentProcessId()) + ".XyZ789.tmp";
  const std::string other = ".mglst10.bbs.other." + std::to_string(ended) + ".AbC123.tmp";
  for (const std::string& name : {dead, live, other})
    WriteBytesToFile(board / ("DISP/" + name), "x");
  const ProgramResult result = RunTallycnf({}, board.path());
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(ListDirectory(board / "DISP"),
            other + " " + live + " mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr");
}

TEST(WindowsNames, FullNamesAsWindowsFormsThem) {
  ScratchDir dir;
  WorkingDirectory here(dir.path());
  wchar_t current[MAX_PATH];
  const std::wstring cwd(current, GetCurrentDirectoryW(MAX_PATH, current));
  struct Case {
    std::string dosName;
    std::wstring full;
  };
  const Case cases[] = {
      {"TALLYCNF.CFG", cwd + L"\\TALLYCNF.CFG"},
      {"msgs/sfmsg01.idx", cwd + L"\\msgs\\sfmsg01.idx"},
      {"DISP\\", cwd + L"\\DISP\\"},
      {"C:\\BOARD\\DISP\\mglst10.bbs", L"C:\\BOARD\\DISP\\mglst10.bbs"},
      {"C:\\BOARD\\..\\x.", L"C:\\x"},          // DOS ignored a trailing dot
      {"C:\\\x82t\xE9", L"C:\\\u00E9t\u0398"},  // code page 437 letters
      {"C:\\" + std::string(300, 'a'), L"\\\\?\\C:\\" + std::wstring(300, L'a')},
  };
  for (const Case& c : cases) {
    platform::HostName host;
    EXPECT_FALSE(platform::FormHostName(c.dosName, host).Failed()) << c.dosName;
    EXPECT_EQ(host.full, c.full) << c.dosName;
  }
  EXPECT_EQ(platform::DirectoryOf(L"C:\\mglst10.bbs"), L"C:\\");
  EXPECT_EQ(platform::DirectoryOf(L"C:\\DISP\\mglst10.bbs"), L"C:\\DISP");
  EXPECT_EQ(platform::LeafOf(L"C:\\DISP\\mglst10.bbs"), L"mglst10.bbs");
}

// A display area on a drive that has only a few free blocks: the run fills
// it and ends with "Disk full", the old listings whole and no temporary
// left. The drive is made by the test command (a small tmpfs given a drive
// letter in wine's prefix) and named in TALLY_SMALL_DRIVE.
TEST_F(WindowsBoard, ADisplayAreaOnAFullDiskIsDiskFullAndKeepsTheOldListings) {
  const char* drive = std::getenv("TALLY_SMALL_DRIVE");
  if (drive == nullptr) GTEST_SKIP() << "no small drive was made (TALLY_SMALL_DRIVE)";
  const std::string area = std::string(drive) + "\\";
  for (const char* name : kListings) WriteBytesToFile(area + name, "old listing");
  // Whatever is left free is taken, but for a few hundred bytes.
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(Wide(area).c_str(), &free, nullptr, nullptr));
  std::string filler;
  if (free.QuadPart > 600) filler.assign(static_cast<std::size_t>(free.QuadPart - 600), '\0');
  try {
    WriteBytesToFile(area + "filler", filler);
  } catch (const std::exception&) {
    // A short write is a full disk already.
  }
  WriteSettings(board.path(), "MSGS\\", area, {"10", "50"});
  const ProgramResult result = RunTallycnf({}, board.path());
  std::remove((area + "filler").c_str());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("Disk full in module TALLYCNF at address 4100:"), std::string::npos)
      << result.output;
  // Standard error names the display file that could not be written, as
  // the operator knows it, never the temporary the run wrote it in.
  const std::string prefix = "tallycnf: " + area;
  ASSERT_TRUE(result.errors.starts_with(prefix)) << result.errors;
  const std::size_t nameEnd = result.errors.find(": ", prefix.size());
  const std::string named = result.errors.substr(prefix.size(), nameEnd - prefix.size());
  EXPECT_NE(std::find(std::begin(kListings), std::end(kListings), std::string_view(named)),
            std::end(kListings))
      << result.errors;
  EXPECT_EQ(ListDirectory(area), "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr");
  for (const char* name : kListings) EXPECT_EQ(ReadBytesOfFile(area + name), "old listing");
  for (const char* name : kListings) std::remove((area + name).c_str());
}

}  // namespace
}  // namespace tally::testing
