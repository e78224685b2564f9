// The temporary files that killed runs left behind, removed from a
// directory before the run replaces files there, in one order on every
// system: the directory found (a missing one has nothing to sweep), the
// names in it that may be temporaries listed, those whose maker no longer
// runs kept, and each of them removed only when the system's own checks
// find it a leftover that no one holds. When in doubt, a file stays.
#include "platform/leftover_sweep.h"

#include <string>
#include <vector>

#include "platform/file_failures.h"
#include "platform/name_primitives.h"
#include "platform/temporary_names.h"

namespace tally {

void RemoveLeftoverTemporaries(Board& board, const std::string& dosPrefix, Location where) {
  using platform::FilePurpose;
  const platform::FoundFile directory = platform::FindDirectoryOf(board, dosPrefix);
  if (directory.failure.Failed()) {
    platform::RaiseNamedFailure(directory.failure, FilePurpose::Writing, where);
  }
  if (directory.missing) return;
  std::vector<std::string> names;
  if (const platform::NamedFailure failed =
          platform::ListTemporaryNames(board, *directory.place, names);
      failed.Failed()) {
    platform::RaiseNamedFailure(failed, FilePurpose::Writing, where);
  }
  // The temporaries whose maker is gone, all found before any is removed.
  std::vector<std::string> candidates;
  for (std::string& name : names) {
    const long maker = platform::MakerOfTemporary(name);
    if (maker != 0 && !platform::ProcessRuns(maker)) candidates.push_back(std::move(name));
  }
  for (const std::string& name : candidates) {
    if (const platform::NamedFailure failed =
            platform::RemoveLeftover(board, *directory.place, name);
        failed.Failed()) {
      platform::RaiseNamedFailure(failed, FilePurpose::Writing, where);
    }
  }
}

}  // namespace tally
