// Small host boards for tests: conference records, the conference file,
// message index files of given lengths and the settings file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tally::testing {

// One 128-byte record of sfmconf.dat. The description is put into the
// 40-byte field (cut to 40, the rest filled with fieldFill); the length
// byte is the description's length unless lengthByte is given. Byte 2 and
// bytes 44 to 127, which the program does not read, hold unusedFill.
struct RecordFields {
  std::int16_t accessLevel = 0;
  std::string description;
  int lengthByte = -1;
  char fieldFill = ' ';
  char unusedFill = '\0';
};
std::string ConferenceRecord(const RecordFields& fields);

// sfmconf.dat in the directory: the records one after another.
void WriteConferenceFile(const std::string& directory, const std::vector<std::string>& records);

// sfmsgNN.idx (NN at least two digits) in the directory, of the given
// length, sparse.
void MakeIndexFile(const std::string& directory, int conference, std::int64_t length);

// TALLYCNF.CFG in the directory: both paths and each level as a line,
// every line ended by CR LF.
void WriteSettings(const std::string& directory, const std::string& messageArea,
                   const std::string& displayArea, const std::vector<std::string>& levels);

}  // namespace tally::testing
