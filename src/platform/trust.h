// Whose directories a run goes through. A run started by root in a board
// of root's own goes only through directories and links that no other
// account can change; every other run goes wherever its rights reach.
// Used only inside src/platform.
#pragma once

namespace tally::platform {

enum class DirectoryTrust { AnyAccount, RootAlone };

}  // namespace tally::platform
