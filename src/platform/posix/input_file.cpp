// Opening a file for reading: the name walked from the run's directories,
// and opened only once it is known to be a regular file. What is read from
// it is the shared code's (input_policy.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_failures.h"
#include "platform/files.h"
#include "platform/posix/board_state.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/file_errors.h"
#include "platform/posix/offsets.h"
#include "platform/posix/regular_files.h"

namespace tally {

using platform::FilePurpose;
using platform::RaiseOpenFailure;
using platform::RaiseReadFailure;
using platform::RaiseRefusal;

InputFile OpenForReading(Board& board, const std::string& dosName, Location where) {
  NameTable& names = StateOf(board).names;
  const DriveMap& drives = StateOf(board).drives;
  // A link at the name is followed by the lookup itself, so that what it
  // passes through is looked at as any other name is.
  const FoundName host = FindName(names, drives, dosName, Follow::Last);
  if (host.failure.Failed()) {
    platform::RaiseStepFailure(host.failure, FilePurpose::Reading, where, host.failedName);
  }
  platform::RefuseUnfit(host.holds, platform::FileUse::Reading, where, host.path);
  if (host.holds == platform::NameHolds::Nothing)
    RaiseOpenFailure(FilePurpose::Reading, ENOENT, where, host.path);
  InputFile file;
  file.hostPath_ = host.path;
  platform::OpenedRegular opened =
      platform::OpenRegularFile(host.directory.fd, host.leaf, O_RDONLY);
  if (opened.refusal) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, host.path, *opened.refusal);
  }
  if (!opened.fd.IsOpen()) RaiseOpenFailure(FilePurpose::Reading, opened.err, where, host.path);
  file.fd_ = std::move(opened.fd);
  // The length is taken here, where the file is known to be a regular one;
  // its contents are read afterwards up to their end, whatever it is then.
  file.length_ = platform::LengthOf(opened.info);
  return file;
}

}  // namespace tally
