// Finding a stored name on Windows: the name only made full (host_names.h).
// The system matches names regardless of case itself, so the run's table
// of names is not needed; what the name holds is judged when it is opened.
#include "platform/windows/file_place.h"

#include <string>
#include <utility>

#include "platform/name_primitives.h"
#include "platform/windows/host_names.h"

namespace tally::platform {

void FilePlaceDeleter::operator()(FilePlace* place) const {
  delete place;
}

FoundFile FindFile(Board&, const std::string& dosName, FileUse) {
  HostName host;
  const StepFailure failure = FormHostName(dosName, host);
  FoundFile found;
  found.shownName = ShownName(host.shown);
  if (failure.Failed()) found.failure = NamedFailure{failure, found.shownName, {}};
  found.place = HeldPlace(new FilePlace{std::move(host.full), found.shownName});
  return found;
}

FoundFile FindDirectoryOf(Board&, const std::string& dosPrefix) {
  HostName sample;
  const StepFailure failure = FormHostName(dosPrefix + "x", sample);
  FoundFile found;
  if (failure.Failed()) {
    found.failure = NamedFailure{failure, ShownName(sample.shown), {}};
    return found;
  }
  std::wstring directory = DirectoryOf(sample.full);
  if (directory.back() != L'\\') directory += L'\\';
  found.shownName = ShownName(directory);
  found.place = HeldPlace(new FilePlace{std::move(directory), found.shownName});
  return found;
}

}  // namespace tally::platform
