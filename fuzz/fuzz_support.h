// What the fuzz targets share: a scratch directory that becomes the working
// directory (on a memory file system where there is one, so that syncing
// the files written costs nothing), and bytes put into a file there.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tally::fuzzing {

inline std::string& ScratchPath() {
  static std::string path;
  return path;
}

inline void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchPath(), ignored);
}

// Makes a new scratch directory the working directory, once per process.
inline bool EnterScratchDirectory() {
  std::string pattern =
      std::filesystem::is_directory("/dev/shm")
          ? "/dev/shm/tallycnf-fuzz-XXXXXX"
          : std::filesystem::temp_directory_path().string() + "/tallycnf-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  ScratchPath() = pattern;
  std::atexit(RemoveScratch);
  return true;
}

// The file holds exactly the bytes.
inline void PutFile(const char* name, std::string_view bytes) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) std::abort();
    written += static_cast<std::size_t>(n);
  }
  close(fd);
}

// A broken property: the fuzzer reports it as a crash, with the input.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace tally::fuzzing
