// The expected bytes of the display files, written out line by line from
// the fixed line lists ("n x c" counts), independently of the program's
// own builders. For comparing whole files.
#pragma once

#include <string>
#include <vector>

namespace tally::testing {

// n copies of the text.
std::string Rep(const std::string& text, int n);
std::string Blanks(int n);

// One listed conference as the test expects it: the row's three fields,
// already padded.
struct ExpectedRow {
  std::string number;       // 11 characters, 12 for conference 100
  std::string description;  // 50 characters
  std::string count;        // 8 characters
};

// The header lines, the rows and the footer lines of each file, every line
// ended by CR LF; totalField is the 11-character field of the footer.
std::string ExpectedPlainFile(const std::vector<ExpectedRow>& rows, const std::string& totalField);
std::string ExpectedColourFile(const std::vector<ExpectedRow>& rows, const std::string& totalField);

// The header and footer lines themselves, without line ends (P1-P12 and
// C1-C12 with the row slot left out), for the byte-count checks.
std::vector<std::string> ExpectedPlainFixedLines(const std::string& totalField);
std::vector<std::string> ExpectedColourFixedLines(const std::string& totalField);

// The bytes are one run log line with the given total: " TALLYCONF Ran
// on :", a date MM-DD-YYYY, " at ", a time HH:MM:SS, " Found : ", the
// total, CR LF. Date and time are checked for their shape only.
bool IsRunLogLine(const std::string& bytes, const std::string& total);

}  // namespace tally::testing
