/*
 * Decides from what a name holds and what the file is wanted for whether to refuse it, and ends
 * the run with the matching fixed reason.
 */
#include "platform/file_refusals.h"

#include "platform/file_failures.h"

namespace tally::platform {

std::optional<std::string_view> RefusalFor(NameHolds holds, FileUse use) {
  switch (holds) {
    case NameHolds::Nothing:
    case NameHolds::WritableFile: return std::nullopt;
    case NameHolds::ReadOnlyFile:
      if (use == FileUse::Reading) return std::nullopt;
      return kReadOnlyFile;
    case NameHolds::SymbolicLink:
      // Replacing or reading goes ahead at a link; only an append would write into the file it
      // points to.
      if (use == FileUse::Appending) return kSymbolicLinkNotAppended;
      return std::nullopt;
    case NameHolds::Directory: return kIsDirectory;
    case NameHolds::Special: return kNotRegularFile;
  }
  // Reached only by a value that is none of the enumerators, which is refused rather than let
  // through.
  return kNotRegularFile;
}

void RefuseUnfit(NameHolds holds, FileUse use, Location where, const std::string& shownName) {
  if (const auto reason = RefusalFor(holds, use)) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, shownName, *reason);
  }
}

}  // namespace tally::platform
