// Replacing a whole file: a replacement replaces the name, never what a
// symbolic link there points to, keeps the old file's owner, group and
// mode, and gives the name to the new bytes only once they are on the disk.
// Names are DOS names, whose drive letters lie where the drive map says;
// every failure of a system call raises the matching error message at the
// caller's location, naming the file as the program used it on the host
// and the system's reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/board.h"
#include "platform/owned_descriptor.h"

namespace tally::platform {
enum class DiskWay : std::uint8_t;
struct ReplacementSequence;
struct ReplacementPrimitives;
}  // namespace tally::platform

namespace tally {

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
  friend struct platform::ReplacementSequence;    // the shared steps (replacement_sequence.h)
  friend struct platform::ReplacementPrimitives;  // each system's calls (replacement_primitives.h)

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
  // How its file system puts it on the disk (file_primitives.h); each file
  // on its own until asked.
  platform::DiskWay disk_{};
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

}  // namespace tally
