/*
 * Puts together conference records, index files and settings for a test board and writes them
 * under fixed file names in the given directory.
 */
#include "support/board_builder.h"

#include <algorithm>

#include "support/scratch_dir.h"

namespace tally::testing {

std::string ConferenceRecord(const RecordFields& fields) {
  std::string record(128, fields.unusedFill);
  // Stored low byte first: level 300 (0x012C) becomes 2C 01.
  const auto word = static_cast<std::uint16_t>(fields.accessLevel);
  record[0] = static_cast<char>(word & 0xFF);
  record[1] = static_cast<char>(word >> 8);
  // A negative lengthByte means the description's own size, taken before the cut to 40: 45
  // characters store 45 but keep 40.
  const int length =
      fields.lengthByte >= 0 ? fields.lengthByte : static_cast<int>(fields.description.size());
  record[3] = static_cast<char>(length);
  std::string field = fields.description.substr(0, 40);
  field.resize(40, fields.fieldFill);
  std::copy(field.begin(), field.end(), record.begin() + 4);
  return record;
}

// Records are joined without separators or a size check; an empty list writes no bytes.
void WriteConferenceFile(const std::string& directory, const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& record : records) bytes += record;
  WriteBytesToFile(directory + "/sfmconf.dat", bytes);
}

void MakeIndexFile(const std::string& directory, int conference, std::int64_t length) {
  std::string number = std::to_string(conference);
  // Conference 2 gives sfmsg02.idx, 100 gives sfmsg100.idx.
  if (number.size() < 2) number = "0" + number;
  MakeFileOfLength(directory + "/sfmsg" + number + ".idx", length);
}

void WriteSettings(const std::string& directory, const std::string& messageArea,
                   const std::string& displayArea, const std::vector<std::string>& levels) {
  // Each line, the last included, ends in CR LF.
  std::string bytes = messageArea + "\r\n" + displayArea + "\r\n";
  for (const std::string& level : levels) bytes += level + "\r\n";
  WriteBytesToFile(directory + "/TALLYCNF.CFG", bytes);
}

}  // namespace tally::testing
