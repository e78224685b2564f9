// The program's fixed screen pieces.
#pragma once

#include "console/text_console.h"

namespace tally {

enum class BannerForm { Listing, Install };

void TitleBanner(TextConsole& console, BannerForm form);
// The bullet and the text of a dialogue prompt, and the line end asked for.
void PromptLine(TextConsole& console, const Text& text, LineEnd lineEnd);
void ClosingCredits(TextConsole& console);

}  // namespace tally
