// One 128-byte record of sfmconf.dat, and the number of records a file of a
// given length holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scan/conference_table.h"

namespace tally {

inline constexpr std::size_t kConferenceRecordSize = 128;
inline constexpr std::size_t kDescriptionFieldSize = 40;

// The access level (signed little-endian word at offset 0) and the
// description (length byte at offset 3, text from offset 4, at most 40
// bytes) of a record of kConferenceRecordSize bytes. Message count 0.
ConferenceEntry DecodeConferenceRecord(std::string_view record);

// The file length divided by 128 and rounded, ties to even: a short last
// part counts as a record once it holds 64 bytes or more. Never more than
// the table holds; the records past the first 100 are not used.
std::int16_t ConferenceRecordCount(std::int64_t fileLength);

}  // namespace tally
