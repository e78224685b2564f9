/*
 * Pins down the conversions between text and numbers: numbers written out, blanks and letter case,
 * parts of a text, text parsed to a double, and a double rounded to 16 bits. Most tests run a
 * table of inputs against exact results. Failing inputs go through ExpectRaised, which is given
 * the expected error and its location, so a change of either shows up here.
 */
#include "text/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "failure/error_locations.h"
#include "support/raised_error.h"
#include "text/parse_number.h"

namespace tally {
namespace {

using testing::ExpectRaised;

// The place before the digits is kept for the sign, so 7 becomes a blank and 7 while -5 has no
// blank. The lowest value, -32768, has no positive partner in 16 bits, so its digits cannot come
// from negating it in that width.
TEST(NumberText, HasOneBlankOrMinusBeforeTheDigits) {
  struct Case {
    std::int16_t n;
    const char* text;
    const char* trimmed;
  };
  const std::vector<Case> cases = {
      {0, " 0", "0"},
      {7, " 7", "7"},
      {100, " 100", "100"},
      {-5, "-5", "-5"},
      {-32768, "-32768", "-32768"},
      {32767, " 32767", "32767"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.n), c.text) << c.n;
    EXPECT_EQ(TrimmedNumber(c.n), c.trimmed) << c.n;
  }
}

// Only the blank is trimmed: a tab at either end stays and shields the blanks behind it. The
// characters @, [, ` and { lie directly outside the two letter ranges and catch a range that is
// one too wide.
TEST(TextOperations, TrimAndUpperCaseTouchOnlyTheirCharacters) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("    "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  EXPECT_EQ(TrimBlanks("\t a\t "), "\t a\t");

  EXPECT_EQ(UpperCase("y"), "Y");
  EXPECT_EQ(UpperCase("az@[`{AZ09"), "AZ@[`{AZ09");
  // Code-page 437 accented letters (e with acute, a with umlaut) stay.
  EXPECT_EQ(UpperCase("\x82t\x84"), "\x82T\x84");
}

// A count beyond the length gives the whole text and 0 gives an empty one. Only a negative count
// raises an error, each function at its own location.
TEST(TextOperations, PartsAndBlankRuns) {
  EXPECT_EQ(LeftPart("abc", 4), "abc");
  EXPECT_EQ(LeftPart("abc", 3), "abc");
  EXPECT_EQ(LeftPart("abc", 2), "ab");
  EXPECT_EQ(LeftPart("abc", 0), "");
  EXPECT_EQ(RightPart("abc", 2), "bc");
  EXPECT_EQ(RightPart("abc", 9), "abc");
  EXPECT_EQ(RightPart("abc", 0), "");
  EXPECT_EQ(BlankRun(0), "");
  EXPECT_EQ(BlankRun(3), "   ");

  ExpectRaised([] { LeftPart("abc", -1); }, ErrorMessage::IllegalFunctionCall, at::kLeftPart,
               "LeftPart -1");
  ExpectRaised([] { RightPart("abc", -1); }, ErrorMessage::IllegalFunctionCall, at::kRightPart,
               "RightPart -1");
  ExpectRaised([] { BlankRun(-1); }, ErrorMessage::IllegalFunctionCall, at::kBlankRun,
               "BlankRun -1");
}

struct ParseCase {
  const char* text;
  double value;
};

void ExpectParses(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    // Exact equality: every expected value is the double nearest to it.
    EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

// Whitespace is skipped even between digits, so 1 2 reads as 12. The first character that cannot
// continue the number ends it without an error: 1.2.3 stops at the second point and 5+3 at the
// plus.
TEST(ParseNumber, DecimalFormIgnoresWhitespaceAndEndsAtTheFirstMisfit) {
  ExpectParses({
      {" 12", 12},        {"1 2", 12},
      {"- 12", -12},      {"  7", 7},
      {"\t1\n2\r3", 123}, {"1 0", 10},
      {"+7", 7},          {".5", 0.5},
      {"-.5", -0.5},      {"5.", 5},
      {"1.2.3", 1.2},     {"12abc", 12},
      {"7x", 7},          {"4 word", 4},
      {"4 dogs", 4},  // d is an exponent letter with no digits behind it
      {"5+3", 5},         {"000000000000000000000001", 1},
      {"12%", 12},        {"12&", 12},
      {"12!", 12},        {"12#", 12},
  });
}

// One sign at most is taken, so +-5 has no digits where they are expected and gives 0, just as a
// lone sign or point does.
TEST(ParseNumber, NoNumberGivesZero) {
  ExpectParses({
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+-5", 0},
      {"x7", 0},
      {".", 0},
      {"..5", 0},
      {"E5", 0},
      {" \t\r\n", 0},
  });
}

// An exponent letter without digits behind it is dropped, so 5E+ is 5. A second exponent or a
// point in the exponent ends the number. A zero stays zero under any exponent, so 0E400 does not
// overflow.
TEST(ParseNumber, ExponentsTakeEitherLetterInEitherCase) {
  ExpectParses({
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d3", 1000},
      {"1E+3", 1000},
      {"1E-3", 0.001},
      {"2.5D-1", 0.25},
      {"-1.5e2", -150},
      {"1 E - 3", 0.001},
      {"5E", 5},
      {"5E+", 5},
      {"5e-x", 5},
      {"1E3E4", 1000},
      {"1E3.5", 1000},
      {"0E400", 0},
      {"0.0000000000000000000001", 1e-22},
  });
}

TEST(ParseNumber, UsesEighteenSignificantDigitsAndCountsTheRestForTheSize) {
  // Each dropped digit before the point still multiplies by ten: 144115188075855888999 keeps 18
  // digits and drops three, hence e3. Leading zeros are not significant: in
  // 0.000001234567890123456789 five zeros and 18 kept digits fill 23 decimal places, hence e-23.
  ExpectParses({
      // 144115188075855888 lies halfway between two doubles and goes to the
      // even one; the dropped 19th digit would have pushed it up.
      {"144115188075855888", 144115188075855872.0},
      {"144115188075855888.1", 144115188075855872.0},
      {"144115188075855888999", 144115188075855888e3},
      {"1234567890123456789012", 123456789012345678e4},
      {"-1234567890123456789012", -123456789012345678e4},
      {"0.000001234567890123456789", 123456789012345678e-23},
      {"1000000000000000000000", 1e21},
  });
}

TEST(ParseNumber, HugeValuesOverflowAndTinyValuesGoToTheNearestDouble) {
  // The exponent of twenty nines does not fit in 64 bits, so reading it must not wrap round. In
  // the last text the exponent alone is in range, and the many digits before it push the value
  // over.
  for (const char* text : {"1E400", "-1E400", "1.8E308", "1E99999999999999999999",
                           "99999999999999999999999999999999999E300"}) {
    ExpectRaised([text] { ParseNumber(text); }, ErrorMessage::Overflow, at::kParseNumber, text);
  }
  // The smallest double is about 4.94E-324 and half of it about 2.47E-324, so 3E-324 rounds up to
  // it and 2E-324 down to 0. Minus zero equals zero here, so the sign of a vanished value is not
  // checked.
  const double smallest = std::numeric_limits<double>::denorm_min();
  ExpectParses({
      {"1.7976931348623157E308", std::numeric_limits<double>::max()},
      {"2.2250738585072014E-308", std::numeric_limits<double>::min()},
      {"4.9E-324", smallest},
      {"3E-324", smallest},
      {"2E-324", 0},
      {"1E-400", 0},
      {"-1E-400", 0},
      {"1E-99999999999999999999", 0},
  });
}

// The value, not the count of digits, picks the width: &H0FFFF still fits 16 bits and is -1, while
// &H10000 needs 32 and is 65536. A digit outside the base ends the number, so &18 is 1.
TEST(ParseNumber, PrefixedFormsAreSixteenOrThirtyTwoBitIntegers) {
  ExpectParses({
      {"&HFF", 255},
      {"&hff", 255},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFF", -1},
      {"&H0FFFF", -1},
      {"&H10000", 65536},
      {"&H7FFFFFFF", 2147483647},
      {"&H80000000", -2147483648.0},
      {"&HFFFFFFFF", -1},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&177777", -1},
      {"&18", 1},
      {"&H", 0},
      {"&", 0},
      {"&HG", 0},
      {" \t\n&HFF", 255},
      // Inside the forms blanks count: they end the number.
      {"&H F", 0},
      {"&HF F", 15},
      {"& 17", 0},
      // A CR before the ampersand, or a sign, makes it the decimal form.
      {"\r&HFF", 0},
      {"-&HFF", 0},
      {"&HFF%", 255},
  });
  // Both texts are 2^32, the first value that needs a 33rd bit.
  for (const char* text : {"&H100000000", "&O40000000000"}) {
    ExpectRaised([text] { ParseNumber(text); }, ErrorMessage::Overflow, at::kParseNumber, text);
  }
}

TEST(RoundToInteger, TiesGoToTheEvenInteger) {
  struct Case {
    double value;
    std::int16_t result;
  };
  // 0.49999999999999994 guards against rounding by adding 0.5 and cutting off, since that sum
  // comes out as 1.
  const std::vector<Case> cases = {
      {0.5, 0},        {1.5, 2},         {2.5, 2},         {3.5, 4},
      {-0.5, 0},       {-1.5, -2},       {-2.5, -2},       {0.49999999999999994, 0},
      {2.5000001, 3},  {-2.5000001, -3}, {32767.4, 32767}, {-32768.5, -32768},
      {64 / 128.0, 0}, {192 / 128.0, 2}, {320 / 128.0, 2}, {524279 / 16.0, 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInteger(c.value, at::kSettingsLevel), c.result) << c.value;
  }
}

TEST(RoundToInteger, OverflowIsJudgedOnTheRoundedValueAtTheCallersLocation) {
  // 32767.5 ties to the even 32768, which no longer fits, while -32768.5 in the test above ties to
  // -32768 and does.
  for (const double value : {32767.5, 524280 / 16.0, -32769.5, 40000.0, 1e300,
                             std::numeric_limits<double>::infinity()}) {
    ExpectRaised([value] { RoundToInteger(value, at::kIndexLength); }, ErrorMessage::Overflow,
                 at::kIndexLength, std::to_string(value));
  }
}

}  // namespace
}  // namespace tally
