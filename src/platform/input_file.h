// Reading a file: only a regular file is opened (a FIFO, a device or a
// socket at the name is refused before anything waits on it), and what is
// read past its end reads as zeros.
// Names are DOS names, whose drive letters lie where the drive map says;
// every failure of a system call raises the matching error message at the
// caller's location, naming the file as the program used it on the host
// and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "failure/error_report.h"
#include "platform/board.h"
#include "platform/owned_descriptor.h"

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

}  // namespace tally
