/*
 * Checks the exact text of two report lines, one for an error at an address and one for a file
 * that failed. Both tests walk a table of inputs and expected strings and call the formatter
 * directly, so no file or terminal is involved. The second line ends in a newline; the first does
 * not.
 */
#include "app/report_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

TEST(ReportLine, NamesTheMessageAndTheLocationInUpperCaseHex) {
  struct Case {
    ErrorMessage message;
    Location location;
    std::string line;
  };
  // Both halves of the address are padded to four digits: 0x0010 must come out as 0010.
  const std::vector<Case> cases = {
      {ErrorMessage::FileNotFound,
       {0x2100, 0x0010},
       "File not found in module TALLYCNF at address 2100:0010"},
      {ErrorMessage::DiskFull,
       {0xABCD, 0x00EF},
       "Disk full in module TALLYCNF at address ABCD:00EF"},
      {ErrorMessage::Overflow,
       {0x0000, 0xFFFF},
       "Overflow in module TALLYCNF at address 0000:FFFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportLine(ErrorReport{c.message, c.location}), c.line);
}

// Names and reasons may come from the settings file or the environment:
// nothing in them reaches the terminal as a control, and a long one keeps
// the line short.
TEST(FailedFileLine, ShowsOutsideBytesAsPlainText) {
  struct Case {
    const char* what;
    std::string path;
    std::string shown;
  };
  // Two bytes short of the 512 kept at each end, so a case decides what lies on the cut. With
  // "f\xc3\xa9" next, the character fills bytes 512 and 513 and is dropped whole, leaving 511.
  const std::string front(510, 'f');
  const std::string back(510, 'b');
  const std::string middle(800000, 'm');
  // The NUL case passes its length, 7, since the string would otherwise end at the NUL.
  const std::vector<Case> cases = {
      {"plain", "MSGS/sfmsg07.idx", "MSGS/sfmsg07.idx"},
      {"backslashes stay", "C:\\DISP\\x1b", "C:\\DISP\\x1b"},
      {"escape and bell", "\x1b]0;owned\x07/x", "\\x1b]0;owned\\x07/x"},
      {"line ends, tab, NUL", std::string("a\r\nb\t\0c", 7), "a\\x0d\\x0ab\\x09\\x00c"},
      {"DEL and the last printable", "~\x7f", "~\\x7f"},
      {"UTF-8 letters stay", "caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80",
       "caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80"},
      {"C1 controls go",
       "\xc2\x9b"
       "2J \x9b"
       "2J",
       "\\xc2\\x9b2J \\x9b2J"},
      {"bytes that are no UTF-8", "\x82\xe9\xc3", "\\x82\\xe9\\xc3"},
      {"overlong and surrogate forms", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
      {"1 KiB is shown whole", std::string(1024, 'k'), std::string(1024, 'k')},
      {"longer: both ends", front + "ff" + middle + "bb" + back,
       front + "ff" + "..." + "bb" + back},
      // The cut falls between characters, never inside one.
      {"cut beside a character",
       front + "f\xc3\xa9" + middle +
           "\xc3\xa9"
           "b" +
           back,
       front + "f" + "..." + "b" + back},
      {"escaped after the cut", std::string(1500, '\x1b'),
       [] {
         // The limit counts bytes before escaping: 1500 are cut to 512 at each end, and each then
         // grows to four characters.
         std::string shown;
         for (int i = 0; i < 512; ++i) shown += "\\x1b";
         shown += "...";
         for (int i = 0; i < 512; ++i) shown += "\\x1b";
         return shown;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailedFileLine(FailedFile{c.path, "Not a regular file"}),
              "tallycnf: " + c.shown + ": Not a regular file\n")
        << c.what;
  }
  // The reason is escaped like the path, so its CR LF cannot start a second line.
  EXPECT_EQ(FailedFileLine(FailedFile{"TALLYCNF_DRIVE_C=/srv/\x1b[2J", "Bad\r\nname"}),
            "tallycnf: TALLYCNF_DRIVE_C=/srv/\\x1b[2J: Bad\\x0d\\x0aname\n");
}

}  // namespace
}  // namespace tally
