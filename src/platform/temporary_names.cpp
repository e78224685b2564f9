#include "platform/temporary_names.h"

#include <chrono>

namespace tally::platform {
namespace {

constexpr std::string_view kMark = ".tallycnf.";
constexpr std::string_view kEnd = ".tmp";
constexpr std::size_t kRandomLength = 6;
constexpr std::size_t kMaxPidDigits = 10;
// Room for the mark, the process id, the letters and the end within the
// 255 bytes that a name may have: a longer name is cut.
constexpr std::size_t kMaxNamePart = 200;

constexpr char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::uint64_t kLetterCount = sizeof kLetters - 1;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Six characters that make the name unlikely to be taken; a taken one is
// tried again with the next attempt. The clock, the process id and the
// attempt are mixed so that every bit of them reaches every character.
std::string RandomLetters(int processId, unsigned attempt) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t bits = static_cast<std::uint64_t>(
                           std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
                       (static_cast<std::uint64_t>(processId) << 40) ^
                       ((attempt + 1ULL) * 0x9E3779B97F4A7C15ULL);
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
  bits ^= bits >> 31;
  std::string letters;
  for (std::size_t i = 0; i < kRandomLength; ++i) {
    letters += kLetters[bits % kLetterCount];
    bits /= kLetterCount;
  }
  return letters;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryLeafFor(const std::string& targetLeaf, int processId, unsigned attempt) {
  return "." + targetLeaf.substr(0, kMaxNamePart) + std::string(kMark) + std::to_string(processId) +
         "." + RandomLetters(processId, attempt) + std::string(kEnd);
}

long MakerOfTemporary(std::string_view leaf) {
  if (leaf.empty() || leaf.front() != '.' || !EndsWith(leaf, kEnd)) return 0;
  leaf.remove_suffix(kEnd.size());
  if (leaf.size() < kRandomLength + 1) return 0;
  for (const char c : leaf.substr(leaf.size() - kRandomLength)) {
    if (!IsLetterOrDigit(c)) return 0;
  }
  leaf.remove_suffix(kRandomLength);
  if (leaf.back() != '.') return 0;
  leaf.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < leaf.size() && IsDigit(leaf[leaf.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits > kMaxPidDigits) return 0;
  long pid = 0;
  for (const char c : leaf.substr(leaf.size() - digits)) pid = pid * 10 + (c - '0');
  leaf.remove_suffix(digits);
  // The name itself is at least one character between the dot and the mark.
  if (!EndsWith(leaf, kMark) || leaf.size() < kMark.size() + 2) return 0;
  return pid > 0 && pid <= 0x7FFFFFFF ? pid : 0;
}

}  // namespace tally::platform
