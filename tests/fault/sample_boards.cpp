#include "fault/sample_boards.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "support/board_builder.h"
#include "support/listing_expectations.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

constexpr mode_t kOldMode = 0640;

// In the order the run replaces them: each level's plain file, then its
// colour file, level by level.
constexpr std::array<const char*, 4> kDisplayFiles = {"Disp/mglst10.bbs", "Disp/mglst10.clr",
                                                      "Disp/mglst50.bbs", "Disp/mglst50.clr"};

const std::string kLogLines =
    " TALLYCONF Ran on :01-09-2001 at 07:05:03 Found : 12\r\n"
    " TALLYCONF Ran on :01-10-2001 at 19:05:04 Found : 15\r\n";

// The new line takes the place of the Ctrl-Z, and the file ends with it.
std::string OldLog(const ListingBoardOptions& options) {
  // A line like the two above takes 54 bytes, while the Ctrl-Z and this leftover take 1 + 92 = 93,
  // so old bytes remain behind a new line unless the file is cut.
  return kLogLines + "\x1A" + (options.leftoverBehindLogEnd ? std::string(90, '#') + "\r\n" : "");
}

const std::string kOldSettings = "C:\\OLD\\MSGS\\\r\nC:\\OLD\\DISP\\\r\n20\r\n";
const std::string kNewSettings = "MSGS\\\r\nDISP\\\r\n10\r\n50\r\n";

// The name is part of the bytes, so one file's old content at another's name is noticed. The bytes
// stay few (22): the disk-full test takes a display file of more than 100 bytes as new.
std::string OldDisplayBytes(const std::string& name) {
  return "old " + name + "\r\n";
}

std::string ExtraDescription(int number) {
  return "Conference " + std::to_string(number);
}

// The second level's total: 5 + 7 + 3, and one message in each extra conference.
std::string SecondTotal(int extraConferences) {
  return std::to_string(15 + extraConferences);
}

// Fields are padded to widths of 11, 50 and 8: "General" has 7 characters and gets 43 blanks. The
// first level lists the two conferences of access level 10, 5 + 7 = 12 messages, however many
// extra ones there are.
std::string NewDisplayBytes(const std::string& name, int extraConferences) {
  const ExpectedRow row1{"1" + Blanks(10), "General" + Blanks(43), "5" + Blanks(7)};
  const ExpectedRow row2{"2" + Blanks(10), "Files and uploads" + Blanks(33), "7" + Blanks(7)};
  const ExpectedRow row3{"3" + Blanks(10), "Sysop only" + Blanks(40), "3" + Blanks(7)};
  if (name == kDisplayFiles[0]) return ExpectedPlainFile({row1, row2}, "12" + Blanks(9));
  if (name == kDisplayFiles[1]) return ExpectedColourFile({row1, row2}, "12" + Blanks(9));
  std::vector<ExpectedRow> rows = {row1, row2, row3};
  // The three fixed conferences take numbers 1 to 3. With 30 extra ones this adds rows 4 to 33,
  // and the total becomes 45.
  for (int number = 4; number < 4 + extraConferences; ++number) {
    const std::string text = std::to_string(number);
    const std::string description = ExtraDescription(number);
    rows.push_back({text + Blanks(11 - static_cast<int>(text.size())),
                    description + Blanks(50 - static_cast<int>(description.size())),
                    "1" + Blanks(7)});
  }
  const std::string total = SecondTotal(extraConferences);
  const std::string totalField = total + Blanks(11 - static_cast<int>(total.size()));
  if (name == kDisplayFiles[2]) return ExpectedPlainFile(rows, totalField);
  return ExpectedColourFile(rows, totalField);
}

void WriteWithMode(const std::string& path, const std::string& bytes, mode_t mode) {
  WriteBytesToFile(path, bytes);
  // Set explicitly, since the mode of a newly created file depends on the umask: 0640 would become
  // 0600 under 077.
  chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  // A file that cannot be examined gives 0, which differs from kOldMode and so shows up as a wrong
  // mode.
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::string Octal(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// The names in the directory are exactly the expected ones: nothing was
// left behind (a temporary file) and nothing went missing.
std::optional<std::string> ListingProblem(const std::string& directory,
                                          const std::string& expected) {
  // The names are compared as one string, so the expected ones must stand in the order
  // ListDirectory gives them, one blank apart.
  const std::string names = ListDirectory(directory);
  if (names == expected) return std::nullopt;
  return "directory " + directory + " holds \"" + names + "\", expected \"" + expected + "\"";
}

const std::vector<std::string>& FixedMessages() {
  static const std::vector<std::string> messages = {
      "File not found",    "Path not found",         "Path/File access error",
      "Permission denied", "Input past end of file", "Disk full",
      "Overflow",          "Illegal function call",  "Out of string space"};
  return messages;
}

}  // namespace

void MakeListingBoard(const std::string& root, const ListingBoardOptions& options) {
  const int extraConferences = options.extraConferences;
  WriteSettings(root, "MSGS\\", "DISP\\", {"10", "50"});
  std::vector<std::string> records = {
      ConferenceRecord({.accessLevel = 10, .description = "General"}),
      ConferenceRecord({.accessLevel = 10, .description = "Files and uploads"}),
      ConferenceRecord({.accessLevel = 30, .description = "Sysop only"})};
  for (int number = 4; number < 4 + extraConferences; ++number) {
    // Access level 40 lies between the two listing levels, so these conferences appear in the
    // second level's files and leave the first level's bytes as they were.
    records.push_back(
        ConferenceRecord({.accessLevel = 40, .description = ExtraDescription(number)}));
  }
  WriteConferenceFile(root, records);
  MakeDirectory(root + "/msgs");
  MakeDirectory(root + "/Disp");
  // An index file takes 16 bytes for each message, so 5 messages make 80 bytes.
  MakeIndexFile(root + "/msgs", 1, 5 * 16);
  MakeIndexFile(root + "/msgs", 2, 7 * 16);
  MakeIndexFile(root + "/msgs", 3, 3 * 16);
  for (int number = 4; number < 4 + extraConferences; ++number) {
    MakeIndexFile(root + "/msgs", number, 16);
  }
  if (!options.firstRun) {
    for (const char* name : kDisplayFiles) {
      WriteWithMode(root + "/" + name, OldDisplayBytes(name), kOldMode);
    }
  }
  WriteWithMode(root + "/TALLYCNF.LOG", OldLog(options), kOldMode);
}

void MakeInstallBoard(const std::string& root) {
  WriteWithMode(root + "/TALLYCNF.CFG", kOldSettings, kOldMode);
}

std::optional<std::string> ListingBoardProblem(const std::string& root, bool complete,
                                               const ListingBoardOptions& options) {
  const int extraConferences = options.extraConferences;
  // This also establishes that the log is there before it is read further down.
  if (auto p = ListingProblem(root, "Disp TALLYCNF.CFG TALLYCNF.LOG msgs sfmconf.dat")) return p;
  // A first run makes its files one after another: those there are the
  // first ones, and nothing else is.
  std::string displayNames = "mglst10.bbs mglst10.clr mglst50.bbs mglst50.clr";
  if (options.firstRun) {
    const std::string present = ListDirectory(root + "/Disp");
    std::string made;
    // Adds one name at a time until the list equals what is there. An empty directory matches at
    // once; "mglst10.clr" alone never matches, so the full list stays expected and the gap is
    // reported. The comparison after the loop is needed for the case where the fourth name
    // completes the match.
    for (const std::string_view name : kDisplayFiles) {
      if (made == present) break;
      const std::string_view leaf = name.substr(name.rfind('/') + 1);
      made += (made.empty() ? "" : " ") + std::string(leaf);
    }
    if (made == present) displayNames = present;
  }
  if (auto p = ListingProblem(root + "/Disp", displayNames)) return p;
  if (extraConferences == 0) {
    if (auto p = ListingProblem(root + "/msgs", "sfmsg01.idx sfmsg02.idx sfmsg03.idx")) return p;
  }

  // Each display file is whole, old (or missing, before a first run) or
  // new; and since they are replaced one after another, no new file follows
  // an old one. A file made anew has the mode the umask gives.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once; a file another thread made
  // in between would be created without it.
  umask(mask);
  // Under a umask of 022 a new file has mode 0644, while a replaced one has to keep 0640. The
  // program must run under the same umask as this process for the first case to hold.
  const mode_t newMode = options.firstRun ? (0666 & ~mask) : kOldMode;
  // Once set, it makes any later new display file a problem, and a new log line too. A new
  // mglst10.bbs with the other three old passes; a new mglst50.bbs behind an old mglst10.clr does
  // not.
  bool oldSeen = false;
  for (const char* name : kDisplayFiles) {
    const std::string path = root + "/" + name;
    // A file missing on any other run has already been reported by the check of the names.
    if (options.firstRun && !std::filesystem::exists(path)) {
      if (complete) return std::string(name) + " was not made";
      oldSeen = true;
      continue;
    }
    const std::string bytes = ReadBytesOfFile(path);
    if (ModeOf(path) != newMode) return std::string(name) + " has mode " + Octal(ModeOf(path));
    if (!options.firstRun && bytes == OldDisplayBytes(name)) {
      if (complete) return std::string(name) + " was not replaced";
      oldSeen = true;
    } else if (bytes == NewDisplayBytes(name, extraConferences)) {
      if (oldSeen) return std::string(name) + " is new behind an old display file";
    } else {
      return std::string(name) + " is neither its old nor its complete new bytes (" +
             std::to_string(bytes.size()) + " bytes)";
    }
  }

  const std::string log = ReadBytesOfFile(root + "/TALLYCNF.LOG");
  if (ModeOf(root + "/TALLYCNF.LOG") != kOldMode) return std::string("the log's mode changed");
  if (log == OldLog(options)) {
    if (complete) return std::string("the log has no new line");
  } else {
    // The order of the two tests matters: a log shorter than the old lines fails the comparison,
    // and substr would throw on it. What follows the old lines, from where the Ctrl-Z stood, has
    // to be the new line with the second level's total.
    if (log.compare(0, kLogLines.size(), kLogLines) != 0 ||
        !IsRunLogLine(log.substr(kLogLines.size()), SecondTotal(extraConferences))) {
      return "the log is neither unchanged nor one new line longer: \"" + log + "\"";
    }
    // The log line is expected last, after the display files are in place. The reverse, new
    // display files and an unchanged log, passes for a run that failed.
    if (oldSeen) return std::string("the log has a new line but a display file is old");
  }
  return std::nullopt;
}

std::optional<std::string> InstallBoardProblem(const std::string& root, bool complete) {
  if (auto p = ListingProblem(root, "TALLYCNF.CFG")) return p;
  const std::string path = root + "/TALLYCNF.CFG";
  const std::string bytes = ReadBytesOfFile(path);
  if (ModeOf(path) != kOldMode) return "TALLYCNF.CFG has mode " + Octal(ModeOf(path));
  // New bytes pass even when complete is not set, as a run can still fail after the file was put
  // in place.
  if (bytes == kNewSettings) return std::nullopt;
  if (bytes == kOldSettings) {
    if (complete) return std::string("TALLYCNF.CFG was not replaced");
    return std::nullopt;
  }
  return "TALLYCNF.CFG is neither its old nor its complete new bytes: \"" + bytes + "\"";
}

// Shared by the two functions below, because the check rebuilds the old log from these options;
// without the leftover bytes an unchanged log would look altered.
constexpr ListingBoardOptions kFirstRun{.leftoverBehindLogEnd = true, .firstRun = true};

void MakeFirstRunBoard(const std::string& root) {
  MakeListingBoard(root, kFirstRun);
}

std::optional<std::string> FirstRunBoardProblem(const std::string& root, bool complete) {
  return ListingBoardProblem(root, complete, kFirstRun);
}

namespace {

constexpr ListingBoardOptions kLeftover{.leftoverBehindLogEnd = true};

void MakeListingOverOldFiles(const std::string& root) {
  MakeListingBoard(root);
}
std::optional<std::string> ListingOverOldFilesProblem(const std::string& root, bool complete) {
  return ListingBoardProblem(root, complete);
}

void MakeListingWithLeftover(const std::string& root) {
  MakeListingBoard(root, kLeftover);
}
std::optional<std::string> ListingWithLeftoverProblem(const std::string& root, bool complete) {
  return ListingBoardProblem(root, complete, kLeftover);
}

}  // namespace

const Scenario kListingOverOldFiles{
    "listing run", {kListingArgument}, "", MakeListingOverOldFiles, ListingOverOldFilesProblem};
const Scenario kListingWithLeftover{"listing run, bytes behind the log's end",
                                    {kListingArgument},
                                    "",
                                    MakeListingWithLeftover,
                                    ListingWithLeftoverProblem};
const Scenario kFirstListing{"first listing run, empty display area",
                             {kListingArgument},
                             "",
                             MakeFirstRunBoard,
                             FirstRunBoardProblem};
const Scenario kInstall{
    "install run", {kInstallArgument}, kInstallInput, MakeInstallBoard, InstallBoardProblem};

bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

std::string ReportedMessage(const std::string& output) {
  static const std::string kMiddle = " in module TALLYCNF at address ";
  const std::size_t middle = output.find(kMiddle);
  if (middle == std::string::npos) return {};
  // CR LF, the message, the middle, SSSS:OOOO, CR LF.
  const std::size_t lineStart = output.rfind("\r\n", middle);
  if (lineStart == std::string::npos) return {};
  // Four digits, a colon, four digits and CR LF make 11 characters. Near the end of the output
  // substr returns fewer, so the size is tested before any character is looked at.
  const std::string address = output.substr(middle + kMiddle.size(), 11);
  if (address.size() != 11 || address[4] != ':' || address.compare(9, 2, "\r\n") != 0) return {};
  for (const int k : {0, 1, 2, 3, 5, 6, 7, 8}) {
    if (!IsUpperHex(address[static_cast<std::size_t>(k)])) return {};
  }
  // From "\r\nDisk full in module TALLYCNF at address 0123:4567\r\n" this takes "Disk full",
  // skipping the two characters of the line end. An empty message cannot be told from no report.
  return output.substr(lineStart + 2, middle - lineStart - 2);
}

std::optional<std::string> ReportProblem(const std::string& output,
                                         std::optional<std::string_view> expected) {
  const std::string message = ReportedMessage(output);
  if (message.empty()) return "no report line in \"" + output + "\"";
  std::size_t lines = 0;
  // Searches for a shorter text than ReportedMessage does, so a second report is counted even if
  // its address is malformed.
  for (std::size_t at = output.find(" in module TALLYCNF"); at != std::string::npos;
       at = output.find(" in module TALLYCNF", at + 1)) {
    ++lines;
  }
  if (lines != 1) return std::to_string(lines) + " report lines in \"" + output + "\"";
  bool fixed = false;
  // The whole message must match, so stray output on the same line before it is caught as well.
  for (const std::string& m : FixedMessages()) fixed = fixed || m == message;
  if (!fixed) return "\"" + message + "\" is not one of the fixed messages";
  if (expected && message != *expected) {
    return "reported \"" + message + "\", expected \"" + std::string(*expected) + "\"";
  }
  return std::nullopt;
}

}  // namespace tally::testing
