#include "scan/conference_reader.h"

#include <string>
#include <string_view>

#include "failure/error_locations.h"
#include "platform/input_file.h"
#include "scan/conference_record.h"

namespace tally {

// A missing sfmconf.dat is "File not found": the board's file is never
// created, and a run without conferences must not replace its listings.
ConferenceTable ReadConferenceFile(Board& board) {
  InputFile file = OpenForReading(board, "sfmconf.dat", at::kConferenceOpen);
  const std::int16_t records = ConferenceRecordCount(FileLength(file));
  // All records in one read; bytes past the end of the file read as zeros.
  std::string contents(static_cast<std::size_t>(records) * kConferenceRecordSize, '\0');
  ReadAt(file, 0, contents.data(), contents.size(), at::kConferenceRead);
  ConferenceTable table;
  const std::string_view all = contents;
  for (std::int16_t k = 1; k <= records; ++k) {
    const std::size_t offset = static_cast<std::size_t>(k - 1) * kConferenceRecordSize;
    table.entry[static_cast<std::size_t>(k)] =
        DecodeConferenceRecord(all.substr(offset, kConferenceRecordSize));
  }
  table.count = records;
  CloseFile(file, at::kConferenceClose);
  return table;
}

}  // namespace tally
