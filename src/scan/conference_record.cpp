#include "scan/conference_record.h"

#include <algorithm>

#include "failure/error_locations.h"

namespace tally {
namespace {

constexpr std::size_t kAccessLevelOffset = 0;
constexpr std::size_t kLengthOffset = 3;
constexpr std::size_t kDescriptionOffset = 4;

}  // namespace

ConferenceEntry DecodeConferenceRecord(std::string_view record) {
  const auto byte = [&record](std::size_t offset) {
    return static_cast<unsigned>(static_cast<unsigned char>(record[offset]));
  };
  ConferenceEntry entry;
  const unsigned word = byte(kAccessLevelOffset) | (byte(kAccessLevelOffset + 1) << 8);
  // Two's complement: the word's top bit is the sign.
  entry.accessLevel =
      static_cast<std::int16_t>(static_cast<int>(word) - (word >= 0x8000 ? 0x10000 : 0));
  const std::size_t length = std::min<std::size_t>(byte(kLengthOffset), kDescriptionFieldSize);
  entry.description = Text(record.substr(kDescriptionOffset, length));
  return entry;
}

std::int16_t ConferenceRecordCount(std::int64_t fileLength) {
  const double records =
      static_cast<double>(fileLength) / static_cast<double>(kConferenceRecordSize);
  // Capped before rounding, so that a huge file cannot overflow the count.
  if (records > kMaxConferences) return kMaxConferences;
  return RoundToInteger(records, at::kConferenceLength);
}

}  // namespace tally
