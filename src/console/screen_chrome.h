// The program's fixed screen pieces.
#pragma once

#include "console/text_console.h"

namespace tally {

enum class BannerForm { Listing, Install };

void TitleBanner(TextConsole& console, BannerForm form);
// The bullet and the text of a dialogue prompt; a line end when lineEnd is 1.
void PromptLine(TextConsole& console, const Text& text, int lineEnd);
void ClosingCredits(TextConsole& console);

}  // namespace tally
