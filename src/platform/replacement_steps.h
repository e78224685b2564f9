// The steps of a replacement of a whole file (files.h): the policy that
// every system follows, written once in replacement_policy.cpp, over the
// primitives that each system defines in its replacement_file.cpp. Used
// only inside src/platform.
#pragma once

#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/file_failures.h"
#include "platform/files.h"

namespace tally {

struct ReplacementSteps {
  // The system's own steps beneath the primitives below, defined in its
  // replacement_file.cpp.
  struct System;
  struct Naming;

  // ---- The policy (replacement_policy.cpp) ----

  // A temporary that is open but has no name: only the commit gives it one
  // (where the system makes files without a name).
  static bool IsUnnamed(const ReplacementFile& file);
  // Takes the replacement back and ends the run. The report names the file
  // to be replaced, as the operator knows it: the temporary is the
  // program's own, and gone by then.
  [[noreturn]] static void AbandonAndRaise(ReplacementFile& file, ErrorMessage message,
                                           Location where, platform::SystemError err);
  [[noreturn]] static void AbandonAndRefuse(ReplacementFile& file, Location where,
                                            std::string_view reason);
  // Writes the gathered bytes to the temporary.
  static void WriteBuffer(ReplacementFile& file, Location where);
  // Makes the temporary beside the file under the first free one of a
  // number of names.
  static void CreateTemporary(ReplacementFile& file, Location where);
  // Writes every byte to the temporary and starts its write-back without
  // waiting for it, where there is a disk to write to; the gathered bytes'
  // room goes back. The file system is asked about only for the first file
  // of a directory: the file before it in its batch, if any, answers for
  // the others.
  static void WriteOut(ReplacementFile& file, const ReplacementFile* before, Location where);
  // Puts every file of the batch on the disk: one sync of their file
  // system where the system has one, then each file's own write-back waited
  // for, so that what it met is reported for that file; else each file
  // synced on its own.
  static void SyncBatch(ReplacementBatch& batch, Location where);
  // Syncs the directory the file was put in, where the system allows.
  static void SyncDirectory(ReplacementFile& file, Location where);
  // Whether both lie in one directory, which one sync covers.
  static bool SameDirectory(const ReplacementFile& one, const ReplacementFile& other);
  // Finished and named: nothing of the replacement is left to do.
  static bool IsPlaced(const ReplacementFile& file);
  // The quiet ending of a batch ended by a failure (see ReplacementBatch).
  static void PutFinishedPairsInPlace(ReplacementBatch& batch);

  // ---- The primitives each system defines ----

  // The temporary goes, the old file stays; whatever the replacement holds
  // is let go. Nothing is left to do on a file taken back already.
  static void Discard(ReplacementFile& file);
  // The file to be replaced, as a report names it.
  static std::string ShownTarget(const ReplacementFile& file);
  // The id of this process, which a temporary's name carries.
  static int MakerId();
  // Creates the temporary of the name leaf beside the file to be replaced,
  // ready to be written. False, with nothing made, when the name is taken;
  // any other failure ends the run.
  static bool CreateTemporaryBeside(ReplacementFile& file, const std::string& leaf, Location where);
  // Gives the finished temporary the file's name and lets go of what the
  // replacement holds; a failure ends the run.
  static void PutInPlace(ReplacementFile& file, Location where);
  // The same without raising, for a batch that a failure ends: false, with
  // the replacement taken back, where the file could not be named.
  static bool PutInPlaceQuietly(ReplacementFile& file);
  // Syncs the directory the file lies in: 0, or the system's error value.
  // A directory that this user may not open for reading, or a system that
  // syncs no directories, is no error: the new name is in place, and only
  // its lasting through a crash is left to the file system.
  static platform::SystemError SyncDirectoryOf(const ReplacementFile& file);
  // The directory the file lies in, as a report names it.
  static std::string ShownDirectory(const ReplacementFile& file);
};

}  // namespace tally
