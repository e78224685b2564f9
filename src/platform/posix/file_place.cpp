// Finding a stored name on this system: the walk from the run's
// directories (dos_path.h), and what the last component holds judged for
// the use.
#include "platform/posix/file_place.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/name_primitives.h"
#include "platform/posix/board_state.h"
#include "platform/posix/dos_path.h"

namespace tally::platform {
namespace {

HeldPlace PlaceOf(FoundName& host) {
  return HeldPlace(new FilePlace{host.directory, std::move(host.kept), host.leaf});
}

}  // namespace

void FilePlaceDeleter::operator()(FilePlace* place) const {
  delete place;
}

FoundFile FindFile(Board& board, const std::string& dosName, FileUse use) {
  NameTable& names = StateOf(board).names;
  // A link at the name of a file read is followed by the lookup itself, so
  // that what it passes through is looked at as any other name is; the log
  // is written in place, and a link at its name would have us write into
  // the file it points to, wherever that is.
  FoundName host = FindName(names, StateOf(board).drives, dosName,
                            use == FileUse::Reading ? Follow::Last : Follow::NotLast);
  FoundFile found;
  found.shownName = host.path;
  if (host.failure.Failed()) {
    found.failure = NamedFailure{host.failure, host.failedName, {}};
  } else if (const auto reason = RefusalFor(host.holds, use)) {
    found.failure = NamedFailure{{FileStep::Open, 0, *reason}, host.path, {}};
  } else if (host.holds == NameHolds::Nothing) {
    if (use == FileUse::Reading) {
      found.failure = NamedFailure{{FileStep::Open, ENOENT, {}}, host.path, {}};
    } else {
      found.missing = true;
    }
  }
  found.place = PlaceOf(host);
  return found;
}

FoundFile FindDirectoryOf(Board& board, const std::string& dosPrefix) {
  NameTable& names = StateOf(board).names;
  FoundName host =
      FindName(names, StateOf(board).drives, DosDirectoryPart(dosPrefix), Follow::NotLast);
  FoundFile found;
  // A directory missing on the way, or a name that holds none, has nothing
  // to sweep; any other failure is reported.
  if (host.failure.Failed() && host.failure.step != FileStep::Enter) {
    found.failure = NamedFailure{host.failure, host.failedName, {}};
  }
  found.missing = host.failure.Failed() || host.holds != NameHolds::Directory;
  found.place = PlaceOf(host);
  found.shownName = found.place->directory.Shown();
  return found;
}

}  // namespace tally::platform
