// The fixed screen pieces: the title banner of both runs, the bullet line of
// the install dialogue and the closing credits. Glyphs are code page 437
// bytes: C4 is the horizontal line, FE the square, B0 B1 B2 DB the shades
// from light to full block.
#include "console/screen_chrome.h"

#include "console/pc_colours.h"

namespace tally {

using namespace pc;

void TitleBanner(TextConsole& console, BannerForm form) {
  const bool listing = form == BannerForm::Listing;
  if (listing) MoveCursor(console, 8, 26);
  SetColours(console, kBrightWhite, kBlack);
  PrintText(console, "\xC4\xFE", false);
  SetColours(console, kRed, kBlack);
  PrintText(console, "\xB0\xB1\xB2\xDB", false);
  SetColours(console, kBrightWhite, kBlue);
  PrintText(console, listing ? " TALLYCONF v3.02 " : " TALLYCNF Install ", false);
  SetColours(console, kRed, kBlack);
  PrintText(console, "\xDB\xB2\xB1\xB0", false);
  SetColours(console, kBrightWhite, kBlack);
  PrintText(console, "\xFE\xC4", true);
  if (!listing) PrintText(console, "", true);
}

void PromptLine(TextConsole& console, const Text& text, int lineEnd) {
  SetColours(console, kBrightWhite, kBlack);
  PrintText(console, " \xFE ", false);
  SetColours(console, kLightBlue, kBlack);
  PrintText(console, text, lineEnd == 1);
  // The operator's typing that follows is echoed in these colours.
  SetColours(console, kBrightWhite, kBlack);
}

void ClosingCredits(TextConsole& console) {
  PrintText(console, "", true);
  PrintText(console, "", true);
  SetColours(console, kBrightWhite, kBlack);
  PrintText(console, "     Wrote by : ", false);
  SetColours(console, kLightGrey, kBlack);
  PrintText(console, "Ned Harrowby", true);
  SetColours(console, kLightCyan, kBlack);
  PrintText(console, "     Juniper Ridge Exchange", true);
  // The colours stay cyan for the driver's closing empty lines.
  SetColours(console, kCyan, kBlack);
  PrintText(console, "     (555)014-2187", true);
}

}  // namespace tally
