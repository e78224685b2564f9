// A temporary directory for a test, removed with everything in it at the
// end; and small helpers to put bytes in files and take them out.
#pragma once

#include <cstdint>
#include <string>

namespace tally::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Makes the current directory the given one while in scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string previous_;
};

void WriteBytesToFile(const std::string& path, const std::string& bytes);
std::string ReadBytesOfFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDirectory(const std::string& path);
// A file of the given length, sparse, so large lengths cost nothing.
void MakeFileOfLength(const std::string& path, std::int64_t length);
// The names in a directory, sorted, without "." and "..".
std::string ListDirectory(const std::string& path);

}  // namespace tally::testing
