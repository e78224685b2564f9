// The fixed screen pieces: the title banner of both runs, the bullet line of
// the install dialogue and the closing credits.
#include "console/screen_chrome.h"

#include "console/pc_colours.h"
#include "text/box_characters.h"

namespace tally {

using namespace pc;
using namespace cp437;

void TitleBanner(TextConsole& console, BannerForm form) {
  const bool listing = form == BannerForm::Listing;
  if (listing) MoveCursor(console, 8, 26);
  SetColours(console, kBrightWhite, kBlack);
  PrintText(console, Text{kHorizontal, kSquareBullet});
  SetColours(console, kRed, kBlack);
  PrintText(console, Text{kLightShade, kMediumShade, kDarkShade, kFullBlock});
  SetColours(console, kBrightWhite, kBlue);
  PrintText(console, listing ? " TALLYCONF v3.02 " : " TALLYCNF Install ");
  SetColours(console, kRed, kBlack);
  PrintText(console, Text{kFullBlock, kDarkShade, kMediumShade, kLightShade});
  SetColours(console, kBrightWhite, kBlack);
  PrintText(console, Text{kSquareBullet, kHorizontal}, LineEnd::After);
  if (!listing) EndLine(console);
}

void PromptLine(TextConsole& console, const Text& text, LineEnd lineEnd) {
  SetColours(console, kBrightWhite, kBlack);
  PrintText(console, Text{' ', kSquareBullet, ' '});
  SetColours(console, kLightBlue, kBlack);
  PrintText(console, text, lineEnd);
  // The operator's typing that follows is echoed in these colours.
  SetColours(console, kBrightWhite, kBlack);
}

void ClosingCredits(TextConsole& console) {
  EndLine(console);
  EndLine(console);
  SetColours(console, kBrightWhite, kBlack);
  PrintText(console, "     Wrote by : ");
  SetColours(console, kLightGrey, kBlack);
  PrintText(console, "Ned Harrowby", LineEnd::After);
  SetColours(console, kLightCyan, kBlack);
  PrintText(console, "     Juniper Ridge Exchange", LineEnd::After);
  // The colours stay cyan for the driver's closing empty lines.
  SetColours(console, kCyan, kBlack);
  PrintText(console, "     (555)014-2187", LineEnd::After);
}

}  // namespace tally
