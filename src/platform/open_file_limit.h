// How many files this process may hold open at once: a batch of
// replacements holds four for each level (two temporaries, two old files)
// and must stay inside it. Defined per system. Used only inside
// src/platform.
#pragma once

#include <cstddef>

namespace tally::platform {

// The most descriptors or handles the process may have open at once: the
// soft limit where the system sets one, else a number no batch reaches.
std::size_t OpenFilesAllowed();

}  // namespace tally::platform
