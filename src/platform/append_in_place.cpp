// Where an append starts and the write that leaves a file either with
// the new bytes at its end or as it was (append_in_place.h).
#include "platform/append_in_place.h"

#include <algorithm>
#include <cstddef>

#include "platform/critical_step.h"
#include "platform/file_counts.h"
#include "platform/file_failures.h"
#include "platform/file_primitives.h"

namespace tally::platform {
namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::int64_t kEndSearch = 128;

// Where the run of NUL bytes that ends the searched bytes starts, or their
// end when they end in another byte. A crash in the middle of an append
// can leave the file's new length on the disk before the line's bytes,
// which then read as NUL bytes; a line is far shorter than the searched
// bytes, so their last 128 hold all of what such a crash leaves.
const char* StartOfNulTail(const char* begin, const char* end) {
  while (end != begin && end[-1] == '\0') --end;
  return end;
}

std::int64_t LengthOf(SystemHandle file, const std::string& shownName, Location where) {
  std::int64_t length = 0;
  const SystemError err = SizeOf(file, length);
  if (err != 0) RaiseReadFailure(err, where, shownName);
  return length;
}

}  // namespace

std::int64_t AppendOffset(SystemHandle file, const std::string& shownName, Location where) {
  const std::int64_t length = LengthOf(file, shownName, where);
  const std::int64_t tailStart = std::max<std::int64_t>(0, length - kEndSearch);
  char tail[kEndSearch];
  std::size_t got = 0;
  const SystemError err =
      ReadAllAt(file, tailStart, tail, BufferSize(length - tailStart, where), got);
  if (err != 0) RaiseReadFailure(err, where, shownName);
  const char* begin = tail;
  const char* end = tail + got;
  // A Ctrl-Z always lies before a NUL tail, which holds none: the first
  // Ctrl-Z, else the tail of NUL bytes, else the end.
  const char* ctrlZ = std::find(begin, end, kCtrlZ);
  const char* start = ctrlZ != end ? ctrlZ : StartOfNulTail(begin, end);
  return tailStart + (start - begin);
}

std::int64_t AppendInPlace(SystemHandle file, std::int64_t writeOffset, std::string_view bytes,
                           const std::string& shownName, Location where) {
  // What lies from the write offset to the end (the Ctrl-Z and what follows
  // it): the bytes that a failed write must put back.
  const std::int64_t oldLength = LengthOf(file, shownName, where);
  std::string behind(BufferSize(std::max<std::int64_t>(0, oldLength - writeOffset), where), '\0');
  std::size_t got = 0;
  const SystemError readErr = ReadAllAt(file, writeOffset, behind.data(), behind.size(), got);
  if (readErr != 0) RaiseReadFailure(readErr, where, shownName);
  behind.resize(got);

  const std::int64_t newLength = writeOffset + FileCount(bytes.size(), where);
  // An end of the process between the write and the cut would leave the
  // old bytes behind the new line.
  const CriticalStep step;
  SystemError err = WriteAllAt(file, writeOffset, bytes.data(), bytes.size());
  // The file ends with the new bytes: whatever lay behind them goes. A
  // write that reached the end already gave the file its new length; a
  // cut then would only make the system commit that length once more,
  // possibly ahead of the bytes.
  if (err == 0 && oldLength > newLength) err = CutAt(file, newLength);
  if (err != 0) {
    // Put the file back as it was; its old bytes always fitted. Should that
    // fail too, the first failure is still the one reported.
    WriteAllAt(file, writeOffset, behind.data(), behind.size());
    CutAt(file, oldLength);
    RaiseWriteFailure(err, where, shownName);
  }
  return newLength;
}

}  // namespace tally::platform
