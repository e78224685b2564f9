/*
 * Turns a failed file step into the error that ends the run, with the shown name and a reason
 * handed to RaiseFileError. A named failure passes on to the step failure and that to the plain
 * file failure, unless a built reason or a refusal branches off to RaiseRefusal first. Only system
 * errors go through MessageFor, which sorts the step into a family and the error value into a
 * kind; refusals get their message directly.
 */
#include "platform/file_failures.h"

#include "platform/system_reason.h"

namespace tally::platform {

void RaiseFileFailure(FileStep step, FilePurpose purpose, SystemError err, Location where,
                      const std::string& shownName) {
  RaiseFileError(MessageFor(step, purpose, err), where, FailedFile{shownName, ReasonForError(err)});
}

void RaiseStepFailure(const StepFailure& failure, FilePurpose purpose, Location where,
                      const std::string& shownName) {
  if (!failure.refusal.empty()) {
    // A directory on the way that cannot be taken for one is missing, as
    // any other directory on the way is; a file refused at its lock, or a
    // name another holds, is held by another run, as a lock held elsewhere
    // is.
    ErrorMessage message = ErrorMessage::PathFileAccessError;
    if (failure.step == FileStep::Enter) message = ErrorMessage::PathNotFound;
    if (failure.step == FileStep::Lock || failure.step == FileStep::Hold) {
      message = ErrorMessage::PermissionDenied;
    }
    RaiseRefusal(message, where, shownName, failure.refusal);
  }
  // Reached only with an empty refusal, because RaiseRefusal does not return; err alone then
  // decides both message and reason.
  RaiseFileFailure(failure.step, purpose, failure.err, where, shownName);
}

void RaiseNamedFailure(const NamedFailure& failed, FilePurpose purpose, Location where) {
  // Tested first, so a built reason wins over a refusal carried in the same failure.
  if (!failed.builtReason.empty()) {
    RaiseRefusal(ErrorMessage::PathFileAccessError, where, failed.shownName,
                 failed.builtReason + ": " + SystemReason(failed.failure.err));
  }
  RaiseStepFailure(failed.failure, purpose, where, failed.shownName);
}

void RaiseReadFailure(SystemError err, Location where, const std::string& shownName) {
  RaiseFileFailure(FileStep::Read, FilePurpose::Reading, err, where, shownName);
}

void RaiseWriteFailure(SystemError err, Location where, const std::string& shownName) {
  RaiseFileFailure(FileStep::Write, FilePurpose::Writing, err, where, shownName);
}

void RaiseRefusal(ErrorMessage message, Location where, const std::string& shownName,
                  std::string_view reason) {
  RaiseFileError(message, where, FailedFile{shownName, std::string(reason)});
}

namespace {

enum class StepFamily : std::uint8_t { Naming, Storing, Taking };

StepFamily FamilyOf(FileStep step) {
  switch (step) {
    case FileStep::Enter:
    case FileStep::Open:
    case FileStep::Lock:
    case FileStep::Create:
    case FileStep::Link:
    case FileStep::Rename:
    case FileStep::Hold: return StepFamily::Naming;
    case FileStep::Write:
    case FileStep::Sync:
    case FileStep::Cut:
    case FileStep::Close: return StepFamily::Storing;
    case FileStep::Read:
    case FileStep::Look:
    case FileStep::ReadLink:
    case FileStep::List:
    case FileStep::Remove: return StepFamily::Taking;
  }
  // Reached only by a value outside the enumerators; without a default label, a compiler can warn
  // when a new step is not sorted above.
  return StepFamily::Taking;
}

}  // namespace

ErrorMessage MessageFor(FileStep step, FilePurpose purpose, SystemError err) {
  // Decided before the error is sorted, so a failed hold gives this message even when err means a
  // full disk.
  if (step == FileStep::Hold) return ErrorMessage::PermissionDenied;
  const ErrorKind kind = KindOfError(err);
  switch (FamilyOf(step)) {
    case StepFamily::Naming:
      switch (kind) {
        case ErrorKind::NameMissing:
          return purpose == FilePurpose::Reading && step != FileStep::Enter
                     ? ErrorMessage::FileNotFound
                     : ErrorMessage::PathNotFound;
        case ErrorKind::PathUnreachable: return ErrorMessage::PathNotFound;
        case ErrorKind::HeldElsewhere: return ErrorMessage::PermissionDenied;
        case ErrorKind::NoRoom: return ErrorMessage::DiskFull;
        case ErrorKind::TooLarge:
        case ErrorKind::Other: return ErrorMessage::PathFileAccessError;
      }
      break;
    // A lack of room shows when bytes are stored; an I/O error is not one,
    // and "Disk full" would send the operator the wrong way.
    case StepFamily::Storing:
      // TooLarge counts as a full disk here but not in the naming family: the same error gives
      // DiskFull at Write and PathFileAccessError at Create.
      return kind == ErrorKind::NoRoom || kind == ErrorKind::TooLarge
                 ? ErrorMessage::DiskFull
                 : ErrorMessage::PathFileAccessError;
    // The kind plays no part for these steps: a Read that fails with HeldElsewhere still ends in
    // the general message below.
    case StepFamily::Taking: break;
  }
  return ErrorMessage::PathFileAccessError;
}

}  // namespace tally::platform
