// The program's files, as the DOS program used them: reading, replacing a
// whole file, appending. Every failure of a system call raises the matching
// error message at the caller's location. These are the only file system
// calls of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/error_report.h"

namespace tally {

// A file opened for reading. Closed by the destructor.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  int fd = -1;
};

// "File not found", "Path not found", "Path/File access error",
// "Permission denied" as the cause is.
InputFile OpenForReading(const std::string& dosName, Location where);
std::int64_t FileLength(const InputFile& file, Location where);
// Reads up to size bytes at offset; the bytes past the end of the file are
// zeros (record reading). Returns the number of bytes that came from the file.
std::size_t ReadAt(const InputFile& file, std::int64_t offset, char* buffer, std::size_t size,
                   Location where);
// The whole contents.
std::string ReadAll(const InputFile& file, Location where);
void CloseFile(InputFile& file, Location where);

// A file written whole: the bytes go to a temporary file in the same
// directory, which replaces the named file only on CommitReplacement. A
// replacement that is never committed is removed and leaves the old file.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ~ReplacementFile();

  int fd = -1;
  int lockFd = -1;  // the old file, held locked while we replace it
  std::string tempPath;
  std::string targetPath;
  std::string buffer;  // bytes not yet written
  unsigned mode = 0;   // permission bits the new file gets
  bool synced = true;  // commit syncs the file and its directory
};

// Whether a commit waits until the new file is on the disk. The settings
// are the operator's own data and are synced; display files are made anew
// by every run, and syncing each of them would cost more than the run.
enum class Durability { Synced, Regenerated };

ReplacementFile BeginReplacement(const std::string& dosName, Location where,
                                 Durability durability = Durability::Synced);
void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where);
void CommitReplacement(ReplacementFile& file, Location where);

// A file opened for appending: created when missing; otherwise writing
// starts at its first Ctrl-Z within the last 128 bytes, or at its end.
// Held under an advisory lock; a lock held elsewhere is "Permission denied".
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  ~AppendFile();

  int fd = -1;
  std::int64_t writeOffset = 0;
};

AppendFile OpenForAppending(const std::string& dosName, Location where);
// Appends the bytes in one piece: on failure the file is as it was.
void AppendBytes(AppendFile& file, std::string_view bytes, Location where);
void CloseAppend(AppendFile& file, Location where);

}  // namespace tally
