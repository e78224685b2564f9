#include "settings/install_dialogue.h"
namespace tally {
Text NormaliseAreaPath(const Text& typed) { return typed; }
void RunInstallDialogue(TextConsole&) {}
}  // namespace tally
