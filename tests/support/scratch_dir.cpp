/*
 * Gives tests a uniquely named directory under the system's temporary directory, a temporary
 * change of the current directory, and helpers that move bytes in and out of files unchanged. Both
 * classes act in the constructor, which throws on failure, and undo it in the destructor, which
 * swallows errors. A WorkingDirectory inside a ScratchDir should be declared after it, so that it
 * is destroyed first and the process has left the directory before its removal.
 */
#include "support/scratch_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace tally::testing {

ScratchDir::ScratchDir() {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "tallycnf-test-";
    for (int i = 0; i < 8; ++i) name += kDigits[random() % 36];
    // create_directory is false when the name is taken: try the next.
    if (std::filesystem::create_directory(base / name)) {
      path_ = (base / name).string();
      return;
    }
  }
  throw std::runtime_error("no scratch directory could be made");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Make everything writable again so read-only fixtures can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // This runs before the increment that descends into the entry, so a directory without read or
    // search permission is opened up before the iterator has to enter it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::operator/(const std::string& name) const {
  return path_ + "/" + name;
}

WorkingDirectory::WorkingDirectory(const std::string& path)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void WriteBytesToFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers both opening
  // and writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytesOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

void MakeDirectory(const std::string& path) {
  std::filesystem::create_directories(path);
}

void MakeFileOfLength(const std::string& path, std::int64_t length) {
  WriteBytesToFile(path, "");
  // The file was emptied first, so no old bytes survive and the whole length reads as zeros. The
  // length must not be negative: the cast would turn -1 into the largest value.
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length));
}

std::string ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets tests compare with a fixed string.
  // Files "b" and "a" give "a b", and an empty directory gives "".
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace tally::testing
