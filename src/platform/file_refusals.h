// The reasons the file layer gives for a file it refuses itself, written
// as the system writes its own, and which uses of a file are refused for
// what its name holds: the same on every system. Used only inside
// src/platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure/error_report.h"

namespace tally::platform {

// The fixed reasons, written as the system writes its own.
inline constexpr std::string_view kNotAbsolutePath = "Not an absolute path";
inline constexpr std::string_view kIsDirectory = "Is a directory";
inline constexpr std::string_view kNotRegularFile = "Not a regular file";
inline constexpr std::string_view kReadOnlyFile = "Read-only file";
inline constexpr std::string_view kSymbolicLinkNotAppended = "Symbolic link, not appended through";
inline constexpr std::string_view kNoTemporaryName = "No free name for a temporary file";
inline constexpr std::string_view kTemporaryNotRecorded = "No room to record the temporary file";
// A run started by root in a board of root's own goes only where no other
// account can change the way; the operator's remedy is in the reason.
inline constexpr std::string_view kWritableByOtherAccounts =
    "writable by other accounts; run tallycnf as the board's account";
inline constexpr std::string_view kOwnedByAnotherAccount =
    "owned by another account; run tallycnf as the board's account";
inline constexpr std::string_view kMountedByAnotherAccount =
    "mounted by another account; run tallycnf as the board's account";
inline constexpr std::string_view kLinkOfAnotherAccount =
    "symbolic link of another account; run tallycnf as the board's account";
// A file that another run holds while it writes it.
inline constexpr std::string_view kInUseByAnotherRun = "in use by another run";

// What a name holds, as the system's look at it found it.
enum class NameHolds : std::uint8_t {
  Nothing,
  WritableFile,
  ReadOnlyFile,  // a file that no one may write (see IsReadOnly on POSIX)
  SymbolicLink,
  Directory,
  Special,  // a FIFO, a device, a socket
};

// What the program wants the file for.
enum class FileUse : std::uint8_t { Reading, Replacing, Appending };

// The reason for which the use of what the name holds is refused, the same
// on every system; nothing when the use may go ahead. A link is followed
// for reading and replaced as a name, but never appended through.
std::optional<std::string_view> RefusalFor(NameHolds holds, FileUse use);

// Ends the run with "Path/File access error" and the reason, when the use
// is refused.
void RefuseUnfit(NameHolds holds, FileUse use, Location where, const std::string& shownName);

}  // namespace tally::platform
