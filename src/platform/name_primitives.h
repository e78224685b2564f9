// The steps on names that every system gives the shared sequences of
// reading, appending, sweeping leftovers and opening the board
// (input_file.h, append_file.h, leftover_sweep.h, board.h): finding a
// stored name, opening what was found for each use, the lock between
// runs, linking a file made with no name, syncing its directory, listing
// and removing leftovers. Each gives its failure back as a value and never
// raises, so that what a failure means and how it is reported is decided
// once, by the shared sequence. Defined per system. Used only inside
// src/platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/board.h"
#include "platform/file_failures.h"
#include "platform/file_place.h"
#include "platform/file_refusals.h"
#include "platform/owned_descriptor.h"

namespace tally::platform {

// What the lookup of a stored name found: where it lies, the file as
// reports name it, and whether nothing is there yet, so that the file is
// to be made (never set where one open makes a missing file and opens an
// existing one alike). A name whose use is refused for what it holds, or
// a missing name to be read, fails here.
struct FoundFile {
  HeldPlace place;
  std::string shownName;
  bool missing = false;
  NamedFailure failure;
};

// ---- Opening the board ----

// Takes hold of the board for the run (board.h's OpenBoard).
NamedFailure HoldBoard(Board& board);

// ---- Finding, reading ----

// Looks the stored name up for the use, as the system looks names up; a
// system may leave what the name holds to be judged by the open.
FoundFile FindFile(Board& board, const std::string& dosName, FileUse use);
// Opens the file found for reading, once it is known to be a regular file,
// and gives its length then.
StepFailure OpenToRead(const FoundFile& found, OwnedDescriptor& file, std::int64_t& length);

// ---- Appending ----

// Makes a file with no name in the directory of the missing name, open
// for reading and writing; the file stays closed, with no failure, where
// the system has no such files.
StepFailure OpenUnnamed(const FilePlace& place, OwnedDescriptor& file);
// Opens the file that the lookup found at the name for reading and
// writing, only as a file fit to append to: the file opened may not be the
// one looked at, and is checked as the board's lookup checks a name. The
// report names the file shownName, or what else the step met.
NamedFailure OpenToAppend(Board& board, const FilePlace& place, const std::string& shownName,
                          OwnedDescriptor& file);
// Makes the file at the name, where the lookup found nothing, for reading
// and writing. NameTaken when a name came there since the look: that name
// is for the lookup to look at, never opened here; failure then holds
// what a report of it would say.
enum class MakeOutcome { Made, NameTaken, Failed };
MakeOutcome MakeToAppend(Board& board, const FilePlace& place, const std::string& shownName,
                         OwnedDescriptor& file, NamedFailure& failure);
// The run made a file at the place's name.
void RecordMadeName(Board& board, const FilePlace& place);
// Takes the lock between runs without waiting: 0, or the system's error
// value, whose reason for a lock held elsewhere is "in use by another
// run"; 0 where the open's sharing already refuses a second writer.
SystemError LockAgainstOtherRuns(SystemHandle file);
// Links the unnamed file at the place's name.
enum class LinkOutcome { Linked, NameMissing, NameTaken, Failed };
LinkOutcome LinkUnnamed(const FilePlace& place, SystemHandle file, SystemError& err);
// Puts the directory's new name on the disk: 0, or the system's error
// value; a directory this user may not open for reading is no error.
SystemError SyncDirectoryOf(const FilePlace& place);

// ---- Leftover temporaries ----

// The directory that names joined to dosPrefix lie in; missing when there
// is no such directory.
FoundFile FindDirectoryOf(Board& board, const std::string& dosPrefix);
// The names in the directory that may be temporaries.
NamedFailure ListTemporaryNames(Board& board, const FilePlace& directory,
                                std::vector<std::string>& names);
// Whether the process of the id still runs; a process of another user
// does.
bool ProcessRuns(long processId);
// Removes the named file of the directory when it is a leftover that this
// run may take for its own and no one holds; anything else stays.
NamedFailure RemoveLeftover(Board& board, const FilePlace& directory, const std::string& name);

}  // namespace tally::platform
