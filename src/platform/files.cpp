/*
 * Gives the file operations bodies that make no system call: opening hands back a fresh object,
 * lengths and counts are 0, contents are empty, and writes, commits and closes do nothing and
 * raise nothing.
 */
#include "platform/files.h"
#include <utility>
namespace tally {
// The source is left at -1, so that one object alone carries the descriptor.
InputFile::InputFile(InputFile&& o) noexcept : fd(o.fd) { o.fd = -1; }
// The swap leaves this object's former descriptor with the source instead of dropping it, and
// assigning an object to itself changes nothing.
InputFile& InputFile::operator=(InputFile&& o) noexcept { std::swap(fd, o.fd); return *this; }
InputFile::~InputFile() = default;
// Takes nothing from the source: the new object starts from its members' defaults.
ReplacementFile::ReplacementFile(ReplacementFile&&) noexcept {}
ReplacementFile& ReplacementFile::operator=(ReplacementFile&&) noexcept { return *this; }
ReplacementFile::~ReplacementFile() = default;
AppendFile::AppendFile(AppendFile&&) noexcept {}
AppendFile& AppendFile::operator=(AppendFile&&) noexcept { return *this; }
AppendFile::~AppendFile() = default;
InputFile OpenForReading(const std::string&, Location) { return InputFile{}; }
std::int64_t FileLength(const InputFile&, Location) { return 0; }
std::size_t ReadAt(const InputFile&, std::int64_t, char*, std::size_t, Location) { return 0; }
std::string ReadAll(const InputFile&, Location) { return {}; }
void CloseFile(InputFile&, Location) {}
std::int64_t LengthOfFile(const std::string&, Location) { return 0; }
ReplacementFile BeginReplacement(const std::string&, Location) { return ReplacementFile{}; }
void WriteBytes(ReplacementFile&, std::string_view, Location) {}
void CommitReplacement(ReplacementFile&, Location) {}
AppendFile OpenForAppending(const std::string&, Location) { return AppendFile{}; }
void AppendBytes(AppendFile&, std::string_view, Location) {}
void CloseAppend(AppendFile&, Location) {}
}  // namespace tally
