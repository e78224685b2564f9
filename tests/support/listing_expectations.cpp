/*
 * Expected files are put together from three parts: the header lines, one line per row and the
 * footer lines, each part ended by CR LF as it is joined. The whole-file functions and the
 * fixed-line functions draw on the same four line lists, so whole-file comparisons and byte counts
 * rest on one text. Colour lines carry their style over from one line to the next, so their order
 * matters. The shared strings are namespace-scope objects, so no other source file may call these
 * functions while its own globals are being initialised.
 */
#include "support/listing_expectations.h"

namespace tally::testing {
namespace {

// One byte per character, so a count given to Rep is a number of bytes as well as of screen
// columns.
const std::string E = "\xCD";   // double horizontal
const std::string H = "\xC4";   // single horizontal
const std::string TL = "\xDA";  // top left corner
const std::string TR = "\xBF";  // top right corner
const std::string BL = "\xC0";  // bottom left corner
const std::string BR = "\xD9";  // bottom right corner
const std::string V = "\xB3";   // single vertical

// White, yellow and red do not start with 0, so a bold set before them stays on. The other three
// start with 0 and clear every earlier attribute first.
const std::string WhiteOnBlue = "\x1B[37;44m";
const std::string YellowOnBlue = "\x1B[33;44m";
const std::string RedOnBlue = "\x1B[31;44m";
const std::string BlackOnBlue = "\x1B[0;44;30m";
const std::string Bold = "\x1B[0;1m";
const std::string Reset = "\x1B[0;0m";

// Each line is 78 bytes: the second is 2+1+8+1+7+1+25+1+11+1+17+1+2. The blank after a box's right
// edge counts as a column too.
std::vector<std::string> PlainHeaderLines() {
  return {
      Rep(E, 78),
      Rep(E, 2) + TL + Rep(H, 8) + TR + Rep(E, 7) + TL + Rep(H, 25) + TR + Rep(E, 11) + TL +
          Rep(H, 17) + TR + Rep(E, 2),
      Rep(E, 2) + V + " Conf # " + V + " " + Rep(E, 6) + V + " Conference discription  " + V + " " +
          Rep(E, 10) + V + "  # or messages  " + V + " " + E,
      Rep(E, 2) + BL + Rep(H, 8) + BR + " " + Rep(E, 6) + BL + Rep(H, 25) + BR + " " + Rep(E, 10) +
          BL + Rep(H, 17) + BR + " " + E,
      Rep(E, 3) + Rep(H, 10) + Rep(E, 7) + Rep(H, 27) + Rep(E, 11) + Rep(H, 19) + E,
      Rep(E, 3) + TL + Rep(H, 70) + TR + Rep(E, 3),
  };
}

// totalField must have 11 characters: with the 18 of " Total Messages : " it fills the 29 columns
// between the box's edges.
std::vector<std::string> PlainFooterLines(const std::string& totalField) {
  return {
      Rep(E, 3) + BL + Rep(H, 70) + BR + " " + Rep(E, 2),
      Rep(E, 4) + Rep(H, 72) + Rep(E, 2),
      Rep(E, 3) + TL + Rep(H, 22) + TR + Rep(E, 17) + TL + Rep(H, 29) + TR + Rep(E, 3),
      Rep(E, 3) + V + "  TALLYCONF ver 3.0   " + V + " " + Rep(E, 16) + V +
          " Total Messages : " + totalField + V + " " + Rep(E, 2),
      Rep(E, 3) + BL + Rep(H, 22) + BR + " " + Rep(E, 16) + BL + Rep(H, 29) + BR + " " + Rep(E, 2),
      Rep(E, 4) + Rep(H, 24) + Rep(E, 17) + Rep(H, 31) + Rep(E, 2),
  };
}

// The first line switches bold on and each line ends in bold, which the next one counts on: the
// second line's first character has no style of its own. Without the escape sequences each line is
// 78 columns wide, like the plain ones.
std::vector<std::string> ColourHeaderLines() {
  return {
      Bold + Rep(E, 78),
      E + WhiteOnBlue + TL + Rep(H, 8) + BlackOnBlue + TR + Bold + Rep(E, 9) + WhiteOnBlue + TL +
          Rep(H, 25) + BlackOnBlue + TR + Bold + Rep(E, 11) + WhiteOnBlue + TL + Rep(H, 17) +
          BlackOnBlue + TR + Bold + E,
      E + WhiteOnBlue + V + YellowOnBlue + " Conf # " + BlackOnBlue + V + Reset + E + Bold +
          Rep(E, 8) + WhiteOnBlue + V + " Conference discription  " + BlackOnBlue + V + Reset + E +
          Bold + Rep(E, 10) + WhiteOnBlue + V + RedOnBlue + "  # or messages  " + BlackOnBlue + V +
          Reset + E + Bold,
      E + WhiteOnBlue + BL + BlackOnBlue + Rep(H, 8) + BR + Reset + E + Bold + Rep(E, 8) +
          WhiteOnBlue + BL + BlackOnBlue + Rep(H, 25) + BR + Reset + E + Bold + Rep(E, 10) +
          WhiteOnBlue + BL + BlackOnBlue + Rep(H, 17) + BR + Reset + E + Bold,
      Rep(E, 2) + Reset + Rep(E, 10) + Bold + Rep(E, 9) + Reset + Rep(E, 27) + Bold + Rep(E, 11) +
          Reset + Rep(E, 19) + Bold,
      Rep(E, 3) + WhiteOnBlue + TL + Rep(H, 70) + BlackOnBlue + TR + Bold + Rep(E, 3),
  };
}

// Starts in the bold left by the header or the last row, and leaves bold on at the end of the
// file.
std::vector<std::string> ColourFooterLines(const std::string& totalField) {
  return {
      Rep(E, 3) + WhiteOnBlue + BL + BlackOnBlue + Rep(H, 70) + BR + Reset + E + Bold + Rep(E, 2),
      Rep(E, 4) + Reset + Rep(E, 72) + Bold + Rep(E, 2),
      Rep(E, 3) + WhiteOnBlue + TL + Rep(H, 22) + BlackOnBlue + TR + Bold + Rep(E, 17) +
          WhiteOnBlue + TL + Rep(H, 29) + BlackOnBlue + TR + Bold + Rep(E, 3),
      Rep(E, 3) + WhiteOnBlue + V + "  " + YellowOnBlue + "TALLYCONF ver " + RedOnBlue + "3.0   " +
          BlackOnBlue + V + Reset + E + Bold + Rep(E, 16) + WhiteOnBlue + V + " Total Messages : " +
          YellowOnBlue + totalField + BlackOnBlue + V + Reset + E + Bold + Rep(E, 2),
      Rep(E, 3) + WhiteOnBlue + BL + BlackOnBlue + Rep(H, 22) + BR + Reset + E + Bold + Rep(E, 16) +
          WhiteOnBlue + BL + BlackOnBlue + Rep(H, 29) + BR + Reset + E + Bold + Rep(E, 2),
      Rep(E, 4) + Reset + Rep(E, 24) + Bold + Rep(E, 17) + Reset + Rep(E, 31) + Bold + Rep(E, 2),
  };
}

// The blank and the fields fill the box: 1 + 11 + 50 + 8 = 70 columns. A 12-character number
// pushes the right edge out by one, to a line of 79.
std::string PlainRow(const ExpectedRow& row) {
  return Rep(E, 3) + V + " " + row.number + row.description + row.count + V + " " + Rep(E, 2);
}

// Sets no style for the first three characters and returns to bold at the end, so rows can follow
// the header and each other in any number.
std::string ColourRow(const ExpectedRow& row) {
  return Rep(E, 3) + WhiteOnBlue + V + " " + YellowOnBlue + row.number + WhiteOnBlue +
         row.description + RedOnBlue + row.count + BlackOnBlue + V + Reset + E + Bold + Rep(E, 2);
}

// The last line gets its CR LF too, so parts can be put together with nothing between them.
std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace

// Zero or a negative n gives an empty string.
std::string Rep(const std::string& text, int n) {
  std::string result;
  for (int i = 0; i < n; ++i) result += text;
  return result;
}

// Unlike Rep, this needs n to be zero or more: a negative n turns into a huge size and the string
// constructor throws.
std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// With no rows the footer follows the header directly. Row fields are taken as given, neither
// padded nor checked for length.
std::string ExpectedPlainFile(const std::vector<ExpectedRow>& rows, const std::string& totalField) {
  std::string bytes = Joined(PlainHeaderLines());
  for (const ExpectedRow& row : rows) bytes += PlainRow(row) + "\r\n";
  return bytes + Joined(PlainFooterLines(totalField));
}

std::string ExpectedColourFile(const std::vector<ExpectedRow>& rows,
                               const std::string& totalField) {
  std::string bytes = Joined(ColourHeaderLines());
  for (const ExpectedRow& row : rows) bytes += ColourRow(row) + "\r\n";
  return bytes + Joined(ColourFooterLines(totalField));
}

// Indexes 0 to 5 are the header, 6 to 11 the footer.
std::vector<std::string> ExpectedPlainFixedLines(const std::string& totalField) {
  std::vector<std::string> lines = PlainHeaderLines();
  for (const std::string& line : PlainFooterLines(totalField)) lines.push_back(line);
  return lines;
}

std::vector<std::string> ExpectedColourFixedLines(const std::string& totalField) {
  std::vector<std::string> lines = ColourHeaderLines();
  for (const std::string& line : ColourFooterLines(totalField)) lines.push_back(line);
  return lines;
}

bool IsRunLogLine(const std::string& bytes, const std::string& total) {
  // '#' stands for any digit.
  const std::string shape = " TALLYCONF Ran on :##-##-#### at ##:##:## Found : " + total + "\r\n";
  // Equal lengths first: the loop then indexes both strings by one counter without running past
  // either.
  if (bytes.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = bytes[i] >= '0' && bytes[i] <= '9';
    // A '#' place needs a digit, any other place the very same byte. Ranges are not looked at, so
    // 99-99-9999 passes as a date.
    if (shape[i] == '#' ? !digit : bytes[i] != shape[i]) return false;
  }
  return true;
}

}  // namespace tally::testing
