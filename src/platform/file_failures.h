// How the file layer ends a run for a file: one family of raises for every
// system, each naming the file as the operator knows it (the display name,
// never a temporary beside it) with the message and the reason for the
// system's error value. The tables from error value to message and reason
// are the system's own (posix/file_errors.cpp, windows/windows_errors.cpp).
// Used only inside src/platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/file_refusals.h"

namespace tally::platform {

// The error value a failed call left: errno, or Windows' last error; 0 for
// none.
using SystemError = int;

// What a file is opened for: a missing name means another thing for each.
enum class FilePurpose : std::uint8_t { Reading, Writing };

// What a failed call's error value means to the program, whatever the
// system: each system sorts its own values into these (KindOfError).
enum class ErrorKind : std::uint8_t {
  NameMissing,      // the name is not there
  PathUnreachable,  // a component on the way is missing, no directory, or too long
  HeldElsewhere,    // another process holds the file in a way that refuses the call
  NoRoom,           // no space left, or the quota reached
  TooLarge,         // the file would grow past what the file system allows
  Other,            // no right, read-only, an I/O error, anything unexpected
};
ErrorKind KindOfError(SystemError err);

// The step of a file operation that failed. Entering a directory on the
// way, opening, locking, creating, linking and renaming put a name to use;
// writing, syncing, cutting and closing put bytes on the disk; reading,
// looking, reading a link, listing a directory and removing a name take
// what is there. Holding is the hold that keeps a second run off a name,
// or any step that such a holder refused: whatever the error, the name is
// another's for now.
enum class FileStep : std::uint8_t {
  Enter,
  Open,
  Lock,
  Create,
  Link,
  Rename,
  Write,
  Sync,
  Cut,
  Close,
  Read,
  Look,
  ReadLink,
  List,
  Remove,
  Hold,
};

// A step that failed, as a system's primitive gives it back instead of
// raising: the step and the system's error value, or the reason for which
// the program refuses the file itself (one of file_refusals.h's). Nothing
// failed while both are empty.
struct StepFailure {
  FileStep step = FileStep::Open;
  SystemError err = 0;
  std::string_view refusal;

  bool Failed() const { return err != 0 || !refusal.empty(); }
};

// A failed step with the name its report gives: the file's own, or what
// else the step met (a directory on the way, the system's table of
// mounts). A refusal whose reason the program builds for the occasion
// carries it in builtReason, which the system's reason for the step's
// error follows in the report. Nothing failed while all are empty.
struct NamedFailure {
  StepFailure failure;
  std::string shownName;
  std::string builtReason;

  bool Failed() const { return failure.Failed() || !builtReason.empty(); }
};

// The one table from a failed step to the program's message. A missing
// name is "File not found" only when the file was opened for reading; when
// writing, the name was missing because of its directory, and a directory
// missing on the way is "Path not found" for every purpose. No room is "Disk
// full" wherever it comes; anything unexpected is "Path/File access error",
// the closest of the fixed messages. A name held by another is
// "Permission denied".
ErrorMessage MessageFor(FileStep step, FilePurpose purpose, SystemError err);

// Why the call failed, as standard error gives it.
std::string ReasonForError(SystemError err);

// Ends the run for the step on the file shown as shownName that failed
// with err, with the message the table gives for the step.
[[noreturn]] void RaiseFileFailure(FileStep step, FilePurpose purpose, SystemError err,
                                   Location where, const std::string& shownName);
// Ends the run for the failed step on the file shown as shownName: a
// refusal is "Path/File access error" with its reason ("Path not found"
// when entering a directory on the way, "Permission denied" for a file
// that another run holds, refused at the lock or its name held), a system
// error takes the table's message.
[[noreturn]] void RaiseStepFailure(const StepFailure& failure, FilePurpose purpose, Location where,
                                   const std::string& shownName);
// The same for a failure that names what it met; a built reason is
// "Path/File access error".
[[noreturn]] void RaiseNamedFailure(const NamedFailure& failed, FilePurpose purpose,
                                    Location where);
// The same for a read and a write.
[[noreturn]] void RaiseReadFailure(SystemError err, Location where, const std::string& shownName);
[[noreturn]] void RaiseWriteFailure(SystemError err, Location where, const std::string& shownName);
// Ends the run for a file that the program refuses itself, with one of the
// fixed reasons of file_refusals.h.
[[noreturn]] void RaiseRefusal(ErrorMessage message, Location where, const std::string& shownName,
                               std::string_view reason);

}  // namespace tally::platform
