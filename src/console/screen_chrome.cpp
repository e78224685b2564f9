#include "console/screen_chrome.h"
namespace tally {
void TitleBanner(TextConsole&, BannerForm) {}
void PromptLine(TextConsole&, const Text&, int) {}
void ClosingCredits(TextConsole&) {}
}  // namespace tally
