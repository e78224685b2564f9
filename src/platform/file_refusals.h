// The reasons the file layer gives for a file it refuses itself, written
// as the system writes its own, the same on every system. Used only inside
// src/platform.
#pragma once

#include <string_view>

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
inline constexpr std::string_view kLinkOfAnotherAccount =
    "symbolic link of another account; run tallycnf as the board's account";
// A file that another run holds while it writes it.
inline constexpr std::string_view kInUseByAnotherRun = "in use by another run";

}  // namespace tally::platform
