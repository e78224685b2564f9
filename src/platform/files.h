// The program's files, as the DOS program used them: reading, replacing a
// whole file, appending. Every failure of a system call raises the matching
// error message at the caller's location, naming the file as the program
// used it on the host and the system's reason. These are the only file
// system calls of the program. Names are DOS names, whose drive letters lie
// where the drive map says (see dos_path.h).
//
// What the layer does on a shared file system: only regular files are
// read, replaced or appended to (a FIFO, a device or a socket at a name is
// refused before anything waits on it); a replacement replaces the name,
// never what a symbolic link there points to, and keeps the old file's
// owner, group and mode; the run log is never written through a link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "failure/error_report.h"
#include "platform/board.h"
#include "platform/file_place.h"
#include "platform/owned_descriptor.h"
#include "platform/trust.h"

namespace tally::platform {
class CriticalStep;
}  // namespace tally::platform

namespace tally {

// A file opened for reading, with its length when it was opened. Closed by
// the destructor.
class InputFile {
 public:
  bool IsOpen() const { return fd_.IsOpen(); }

 private:
  friend InputFile OpenForReading(Board& board, const std::string& dosName, Location where);
  friend std::int64_t FileLength(const InputFile& file);
  friend std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer,
                            std::size_t size, Location where);
  friend std::string ReadAll(const InputFile& file, Location where);
  friend std::int64_t NextDataOffset(const InputFile& file, std::int64_t offset, Location where);
  friend void CloseFile(InputFile& file, Location where);

  platform::OwnedDescriptor fd_;
  std::string shownName_;  // the file as reports name it
  std::int64_t length_ = 0;
};

// "File not found", "Path not found", "Path/File access error" (also for
// anything but a regular file), "Permission denied" as the cause is.
InputFile OpenForReading(Board& board, const std::string& dosName, Location where);
std::int64_t FileLength(const InputFile& file);
// Reads up to size bytes at offset; the bytes past the end of the file are
// zeros (record reading). Returns the number of bytes that came from the file.
std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer, std::size_t size,
                   Location where);
// The whole contents.
std::string ReadAll(const InputFile& file, Location where);
// The first offset at or after offset where the file may hold bytes other
// than zeros: the hole of a sparse file, which reads as zeros, is passed
// over without being read. The offset itself where the system cannot tell;
// the file's end when only a hole follows.
std::int64_t NextDataOffset(const InputFile& file, std::int64_t offset, Location where);
void CloseFile(InputFile& file, Location where);

// How a replaced file's name reaches the disk. Every file's bytes are on
// the disk before its name points at them; a file committed on its own
// (the settings) also has its directory synced by the commit, so that the
// new name outlasts a crash; display files go in batches
// (ReplacementBatch), which sync their directory once, after the batch's
// last commit, and a Regenerated file committed on its own leaves that
// sync to its caller.
enum class Durability { Synced, Regenerated };

// A file written whole: the bytes go to a temporary file in the same
// directory, which replaces the named file only on CommitReplacement. A
// replacement that is never committed is removed and leaves the old file.
// Where the system allows it, a name that does not exist yet is given a
// temporary with no name, which only the commit links at the name.
// Only moved by construction: an assignment would drop a temporary.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&&) = default;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ~ReplacementFile();

 private:
  friend ReplacementFile BeginReplacement(Board& board, const std::string& dosName, Location where,
                                          Durability durability);
  friend void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where);
  friend void FinishReplacement(ReplacementFile& file, Location where);
  friend void CommitReplacement(ReplacementFile& file, Location where);
  friend class ReplacementBatch;
  friend struct ReplacementSequence;    // the shared steps (replacement_sequence.h)
  friend struct ReplacementPrimitives;  // each system's calls (replacement_primitives.h)

  // What the system keeps of the place beyond the fields below, defined
  // beside its primitives; released by a deleter of the system's own.
  struct SystemPart;
  struct SystemPartDeleter {
    void operator()(SystemPart* part) const;
  };
  // The file and its directory as reports name them, as the system found
  // them.
  struct Shown {
    std::string file;
    std::string directory;
  };

  // Open from the creation of the temporary file until its commit; a
  // replacement whose temporary is open still owns that file. Its name
  // beside the target is empty while it has none. The temporary is held
  // locked until it has its final name, so that no other run takes it for
  // a leftover.
  platform::OwnedDescriptor temporary_;
  std::string temporaryLeaf_;
  // What keeps a second writer of the same name off until the commit.
  platform::OwnedDescriptor hold_;
  // The last component of the name, as asked for; temporaries are named
  // after it.
  std::string targetLeaf_;
  Shown shown_;
  // The name as stored, and the board it is looked up in again should it
  // appear before the commit.
  Board* board_ = nullptr;
  std::string dosName_;
  std::string buffer_;  // bytes not yet written
  Durability durability_ = Durability::Synced;
  bool written_ = false;   // every byte written and its write-back started
  bool finished_ = false;  // every byte on the disk: only the naming is left
  bool inMemory_ = false;  // on a file system with no disk behind it (tmpfs)
  std::unique_ptr<SystemPart, SystemPartDeleter> system_;
};

// A symbolic link at the name is replaced by the new file, as mv would
// replace it; an existing regular file lends the new one its owner, group
// and mode.
ReplacementFile BeginReplacement(Board& board, const std::string& dosName, Location where,
                                 Durability durability);
void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where);
// Writes out every byte and waits until they are on the disk, so that the
// commit has only the new file's naming left: several files finished
// before any is committed are all complete before the first is put in
// place. A failure abandons the replacement.
void FinishReplacement(ReplacementFile& file, Location where);
// Finishes the file if that is still to do, and puts it in place; a
// Synced file's directory is synced too.
void CommitReplacement(ReplacementFile& file, Location where);

// Replacements in one directory written together and put in place
// together, a pair of files at a time (a level's plain and colour file):
// the batch's temporaries are all written, their write-back started at
// once and then waited for, and only then is each pair put in place, in
// the order added, the first file before the second; the directory is
// synced after the last. The batch is the unit of the disk's work: a
// sync each before each rename costs several times the writing, one wait
// for many files little more. Nothing is made on the disk between the
// renames and the directory's sync, so that no block a rename frees can
// be handed to a later file before the rename is on the disk.
//
// A batch ended by a failure (its destructor runs before CommitBatch)
// still puts in place, in order, the pairs added to it before the
// failure, as far as each can be synced and named without a failure of
// its own: as if each pair had been committed at once, every pair before
// the failing one is new, the failing one and all after it old. Nothing
// of that ending raises; the failure that ended the batch is the one
// reported. A kill removes every temporary of the batch.
//
// The process's terminating signals (the console's control events) are
// held from the batch's first creation until its commit begins, one hold
// for the batch in place of one per file; an ending that comes meanwhile
// takes effect then.
class ReplacementBatch {
 public:
  // Pairs in one batch at most: as many as a settings file has levels, so
  // that a run syncs once; 100 pairs hold 200 temporaries and as many old
  // files open, inside the usual limit of 1024 descriptors. Where the
  // process may hold fewer files open (ulimit -n), a batch takes fewer
  // pairs, four files each, and the run syncs once a batch.
  static constexpr std::size_t kPairs = 100;

  ReplacementBatch();
  ReplacementBatch(const ReplacementBatch&) = delete;
  ReplacementBatch& operator=(const ReplacementBatch&) = delete;
  ~ReplacementBatch();

  bool IsFull() const { return files_.size() >= 2 * pairs_; }

 private:
  friend ReplacementFile BeginReplacement(ReplacementBatch& batch, Board& board,
                                          const std::string& dosName, Location where);
  friend void AddPairToBatch(ReplacementBatch& batch, ReplacementFile&& first, Location firstCommit,
                             ReplacementFile&& second, Location secondCommit, Location where);
  friend void CommitBatch(ReplacementBatch& batch, Location where);
  friend struct ReplacementSequence;

  struct Entry {
    ReplacementFile file;
    Location commitWhere;
  };
  std::size_t pairs_ = kPairs;  // what this batch takes, within the open files allowed
  std::vector<Entry> files_;    // whole pairs only, room for every pair made at once
  // The file being put in place by CommitBatch: a failure there leaves
  // every file after it as it was.
  std::size_t placing_ = kNotPlacing;
  static constexpr std::size_t kNotPlacing = ~std::size_t{0};
  std::unique_ptr<platform::CriticalStep> hold_;
};

// A replacement of a Regenerated file that goes into the batch, under the
// batch's hold of the terminating signals.
ReplacementFile BeginReplacement(ReplacementBatch& batch, Board& board, const std::string& dosName,
                                 Location where);
// Writes out both files and starts their write-back, then adds them to the
// batch as a pair; a failure abandons both. Room for the pair must be left
// (!IsFull()).
void AddPairToBatch(ReplacementBatch& batch, ReplacementFile&& first, Location firstCommit,
                    ReplacementFile&& second, Location secondCommit, Location where);
// Waits until every file's bytes are on the disk (a failure there is
// reported at where), puts the pairs in place in order (a failure there at
// the file's own commit location), syncs the directories, and empties the
// batch for the next pairs.
void CommitBatch(ReplacementBatch& batch, Location where);

// Removes from the directory that names joined to dosPrefix lie in (see
// DosDirectoryPart) the temporary files that runs of this program left when
// they were killed: a file whose name has the shape of this program's
// temporaries, whose maker no longer runs and which no one holds locked.
// Nothing else is touched, and a temporary of a run still going stays. A
// missing directory is left to the replacement that follows to report.
void RemoveLeftoverTemporaries(Board& board, const std::string& dosPrefix, Location where);

// A file opened for appending: created when missing; otherwise writing
// starts at its first Ctrl-Z within the last 128 bytes, or at its end.
// Held under an advisory lock; a lock held elsewhere is "Permission denied".
// A symbolic link at the name is refused: appending would write into the
// file it points to. Where the system allows it, a file that does not
// exist yet is made with no name and linked at its name only once its
// first bytes are in it, so that no run leaves it empty.
class AppendFile {
 private:
  friend AppendFile OpenForAppending(Board& board, const std::string& dosName, Location where);
  friend void AppendBytes(AppendFile& file, std::string_view bytes, Location where);
  friend void CloseAppend(AppendFile& file, Location where);
  friend struct AppendSteps;  // the steps inside append_policy.cpp

  platform::OwnedDescriptor fd_;
  std::string shownName_;  // the file as reports name it
  std::int64_t writeOffset_ = 0;
  bool unnamed_ = false;  // made with no name, linked by the first append
  // Where the name lies, as the system found it.
  platform::HeldPlace place_;
  // The name as stored, and the board it is looked up in again when
  // another file takes it before this run makes its own there.
  Board* board_ = nullptr;
  std::string dosName_;
};

AppendFile OpenForAppending(Board& board, const std::string& dosName, Location where);
// Appends the bytes in one piece: on failure the file is as it was.
void AppendBytes(AppendFile& file, std::string_view bytes, Location where);
void CloseAppend(AppendFile& file, Location where);

}  // namespace tally
