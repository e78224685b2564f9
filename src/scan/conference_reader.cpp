#include "scan/conference_reader.h"

#include <array>

#include "failure/error_locations.h"
#include "platform/files.h"
#include "scan/conference_record.h"

namespace tally {

// A missing sfmconf.dat is "File not found": the board's file is never
// created, and a run without conferences must not replace its listings.
ConferenceTable ReadConferenceFile() {
  InputFile file = OpenForReading("sfmconf.dat", kNoDriveMapping, at::kConferenceOpen);
  const std::int16_t records = ConferenceRecordCount(FileLength(file, at::kConferenceLength));
  ConferenceTable table;
  std::array<char, kConferenceRecordSize> record{};
  for (std::int16_t k = 1; k <= records; ++k) {
    // Bytes past the end of the file read as zeros.
    const auto offset = static_cast<std::int64_t>(k - 1) * static_cast<std::int64_t>(record.size());
    ReadAt(file, offset, record.data(), record.size(), at::kConferenceRead);
    table.entry[static_cast<std::size_t>(k)] =
        DecodeConferenceRecord({record.data(), record.size()});
  }
  table.count = records;
  CloseFile(file, at::kConferenceClose);
  return table;
}

}  // namespace tally
