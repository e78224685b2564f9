// The calls beneath a replacement of a whole file that each system makes
// in its own way. The order they are made in, and what each failure means
// to the operator, is the shared sequence's (replacement_sequence.h): every
// call here gives back what it met and never raises. Defined per system in
// its replacement_primitives.cpp, with what the system keeps of the place
// (ReplacementFile::SystemPart). Used only inside src/platform.
#pragma once

#include <cstdint>
#include <string>

#include "failure/error_report.h"
#include "platform/board.h"
#include "platform/file_failures.h"
#include "platform/file_refusals.h"
#include "platform/replacement_file.h"

namespace tally::platform {

// What an attempt to make the temporary met: made, or passed over with
// nothing made (the name is taken, or the system makes no files without a
// name here), or failed.
struct Creation {
  bool made = false;
  platform::StepFailure failure;
};

// Why an unnamed temporary was not linked at its name, where the named
// way is still open.
enum class LinkRefusal : std::uint8_t { None, NameTaken, NoWayToLink };

struct ReplacementPrimitives {
  // Looks the stored name up and at what it holds now, a link at its last
  // component not followed: fills the file's shown names, its last
  // component and what the system keeps of the place, with what an old
  // file there lends a new one. On a failure the shown name of the file is
  // what the failure names, also for a name that the system cannot form
  // at all.
  static platform::StepFailure FindTarget(ReplacementFile& file, Board& board,
                                          const std::string& dosName, platform::NameHolds& holds);
  // Takes what keeps a second writer of the name off until the commit,
  // into hold_ (the old file locked on POSIX, a named mutex on Windows), as
  // far as the system has one for what the name holds. A failure of the
  // step Enter concerns the directory; of the step Hold, a name that
  // another run holds.
  static platform::StepFailure HoldName(ReplacementFile& file, platform::NameHolds holds);
  // Makes the temporary with no name in the directory, to be linked there
  // on commit.
  static Creation CreateUnnamed(ReplacementFile& file);
  // Makes the temporary under the name leaf beside the target, recorded so
  // that the end of the process removes it, and locked. A failure after
  // the file was made leaves it in temporary_ and temporaryLeaf_, for the
  // sequence to take back.
  static Creation CreateNamed(ReplacementFile& file, const std::string& leaf);
  // Gives the temporary what the old file lends a new one, where there was
  // one.
  static platform::StepFailure KeepAttributes(ReplacementFile& file);
  // Gives the finished temporary the target's name: the unnamed one by a
  // link, the named one by a rename over whatever the name holds. Nothing
  // changed on a failure or a refusal.
  static platform::StepFailure NameTemporary(ReplacementFile& file, LinkRefusal& refusal);
  // The whole contents of the unnamed temporary, for the named way.
  static platform::StepFailure ReadBack(ReplacementFile& file, std::string& bytes);
  // Removes the temporary's name, if it has one (or has it removed when it
  // closes); the temporary stays open.
  static void RemoveTemporary(ReplacementFile& file);
  // Removes the name that an unnamed temporary was linked at.
  static void RemoveName(ReplacementFile& file);
  // Lets go of hold_.
  static void LetGoOfHold(ReplacementFile& file);
  // Syncs the directory the file lies in: 0, or the system's error value.
  // A directory that this user may not open for reading, or a system that
  // syncs no directories, is no error: the new name is in place, and only
  // its lasting through a crash is left to the file system.
  static platform::SystemError SyncDirectoryOf(const ReplacementFile& file);
  // Whether both lie in one directory, which one sync covers.
  static bool InOneDirectory(const ReplacementFile& one, const ReplacementFile& other);
  // The id of this process, which a temporary's name carries.
  static int MakerId();
};

}  // namespace tally::platform
