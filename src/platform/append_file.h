// Appending to a file (the run log): never through a link, under the lock
// between runs, in one piece or not at all.
// Names are DOS names, whose drive letters lie where the drive map says;
// every failure of a system call raises the matching error message at the
// caller's location, naming the file as the program used it on the host
// and the system's reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/error_report.h"
#include "platform/board.h"
#include "platform/file_place.h"
#include "platform/owned_descriptor.h"

namespace tally {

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
  friend struct AppendSteps;  // the steps inside append_file.cpp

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
