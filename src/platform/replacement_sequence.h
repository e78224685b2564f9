// The steps of a replacement of a whole file (replacement_file.h) in the
// one order every system follows, over the calls of
// replacement_primitives.h: shared by the single file
// (replacement_file.cpp) and the batch (replacement_batch.cpp). Every
// failure of a replacement is raised here. Used only inside src/platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "failure/error_report.h"
#include "platform/file_failures.h"
#include "platform/file_refusals.h"
#include "platform/replacement_batch.h"
#include "platform/replacement_file.h"
#include "platform/replacement_primitives.h"

namespace tally::platform {

struct ReplacementSequence {
  // A temporary that is open but has no name: only the commit gives it one
  // (where the system makes files without a name).
  static bool IsUnnamed(const ReplacementFile& file);
  // Finished and named: nothing of the replacement is left to do.
  static bool IsPlaced(const ReplacementFile& file);
  // The temporary goes, the old file stays; whatever the replacement holds
  // is let go. Nothing is left to do on a file taken back already.
  static void Discard(ReplacementFile& file);
  // Takes the replacement back and ends the run for the failed step. The
  // report names the file to be replaced, as the operator knows it (its
  // directory for a failure to enter that): the temporary is the program's
  // own, and gone by then.
  [[noreturn]] static void Abandon(ReplacementFile& file, const platform::StepFailure& failure,
                                   Location where);
  // Writes every byte to the temporary and starts its write-back without
  // waiting for it, where there is a disk to write to; the gathered bytes'
  // room goes back. The file system is asked about only for the first file
  // of a directory: the file before it in its batch, if any, answers for
  // the others.
  static void WriteOut(ReplacementFile& file, const ReplacementFile* before, Location where);
  // Gives the finished temporary the file's name and lets go of what the
  // replacement holds; a failure ends the run.
  static void PutInPlace(ReplacementFile& file, Location where);
  // The same without raising, for a batch that a failure ends: false, with
  // the replacement taken back, where the file could not be named.
  static bool PutInPlaceQuietly(ReplacementFile& file);
  // Once the temporary has the file's name: closes it and lets go of what
  // the replacement holds; the close's error value, or 0.
  static platform::SystemError LetGoOfNamed(ReplacementFile& file);
  // Syncs the directory the file was put in, where the system allows.
  static void SyncDirectory(ReplacementFile& file, Location where);

  // Whether the temporary may be one with no name.
  enum class Ways : std::uint8_t { UnnamedWhereAllowed, NamedOnly };
  // Finds the stored name, refuses a use that what it holds refuses, and
  // holds it against a second writer: what the name holds.
  static platform::NameHolds FindAndHold(ReplacementFile& file, Location where);
  // Makes the temporary and gives it what the old file lends.
  static void CreateTemporary(ReplacementFile& file, Ways ways, Location where);
  // Makes the temporary under the first free one of a number of names.
  static void CreateNamed(ReplacementFile& file, Location where);
  // Writes the gathered bytes to the temporary.
  static void WriteBuffer(ReplacementFile& file, Location where);
  // The bytes of the finished unnamed file, gathered again for the named
  // way.
  static std::string ReadBack(ReplacementFile& file, Location where);
  // A new name that the system would not give the unnamed file (no way to
  // link one here, or the name appeared since the look) takes the named
  // way: a named temporary, written and synced, to be renamed into place.
  // A name that appeared is looked at, checked and held as any name found
  // is, so that a second writer of it is refused and an old file there
  // lends the new one what it lends, rather than being renamed over
  // unheld.
  static void TakeNamedWay(ReplacementFile& file, LinkRefusal refusal, Location where);

  // ---- The batch's own steps (replacement_batch.cpp) ----

  // Puts every file of the batch on the disk: one sync of their file
  // system where the system has one, then each file's own write-back
  // waited for, so that what it met is reported for that file; else each
  // file synced on its own.
  static void SyncBatch(ReplacementBatch& batch, Location where);
  // The quiet ending of a batch ended by a failure (see ReplacementBatch).
  static void PutFinishedPairsInPlace(ReplacementBatch& batch);
  // Whether the file at i is the last of its directory among the batch's
  // first end files: the files of one directory follow each other, and
  // one sync of the directory after its last covers them all.
  static bool EndsItsDirectory(const ReplacementBatch& batch, std::size_t i, std::size_t end);
};

}  // namespace tally::platform
