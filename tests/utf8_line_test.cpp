/*
 * Checks how a line of bytes becomes code page 437 text, and how a character is named for a
 * message. A line that is valid UTF-8 throughout is converted character by character; any other
 * line passes through unchanged.
 */
#include "text/utf8_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

TEST(Cp437LineFromUtf8, TakesUtf8CharactersAsTheirBytesAndOtherLinesAsTheyStand) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
    // Characters without a code page 437 byte, in the order they occur; the text closes up over
    // them with no placeholder.
    std::vector<char32_t> leftOut;
  };
  // Some literals are split because a hex escape takes in all hex digits that follow: "\xAC" and
  // "2" written together would be read as one number.
  const std::vector<Case> cases = {
      {"ASCII, control bytes included", "C:\\MSGS\t\x1b", "C:\\MSGS\t\x1b", {}},
      {"letters and box characters",
       "Caf\xC3\xA9 \xE2\x94\x80\xE2\x96\xA0",
       "Caf\x82 \xC4\xFE",
       {}},
      {"the house and a no-break space", "\xE2\x8C\x82\xC2\xA0", "\x7F\xFF", {}},
      {"characters code page 437 lacks",
       "1\xE2\x82\xAC"
       "2\xF0\x9F\x98\x80"
       "3",
       "123",
       {0x20AC, 0x1F600}},
      {"a picture of a control byte", "\xE2\x98\xBA!", "!", {0x263A}},
      {"a DOS line in code page 437", "Caf\x82 M\x81ller", "Caf\x82 M\x81ller", {}},
      // One byte that is not UTF-8 decides for the whole line, so that a
      // code page 437 pair that happens to look like UTF-8 stays as it is.
      {"code page 437 that partly looks like UTF-8", "\xC3\xA9\x82", "\xC3\xA9\x82", {}},
      {"a cut-off sequence", "ab\xE2\x82", "ab\xE2\x82", {}},
      {"an overlong form", "\xC0\xAF", "\xC0\xAF", {}},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\xE0\x80\xAF", {}},
      {"a surrogate", "\xED\xA0\x80", "\xED\xA0\x80", {}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80", {}},
      {"the last character there is, which code page 437 lacks",
       "\xF4\x8F\xBF\xBF",
       "",
       {0x10FFFF}},
  };
  for (const Case& c : cases) {
    const Cp437Line line = Cp437LineFromUtf8(c.bytes);
    EXPECT_EQ(line.text, c.text) << c.what;
    EXPECT_EQ(line.leftOut, c.leftOut) << c.what;
  }
}

TEST(UnicodeName, GivesAtLeastFourUpperCaseDigits) {
  // Shorter numbers are filled with zeros, so E9 gives 00E9; longer ones keep all their digits, as
  // 1F600 does.
  EXPECT_EQ(UnicodeName(0x20AC), "U+20AC");
  EXPECT_EQ(UnicodeName(0xE9), "U+00E9");
  EXPECT_EQ(UnicodeName(0x1F600), "U+1F600");
}

}  // namespace
}  // namespace tally
