/*
 * Ends the run for a file: the open, read and write raises each take their message from the error
 * value and pass through RaiseSystemError, which adds the system's reason. A refusal brings its
 * own reason, as no system call failed.
 */
#include "platform/file_failures.h"

namespace tally::platform {

void RaiseSystemError(ErrorMessage message, Location where, const std::string& shownName,
                      SystemError err) {
  RaiseFileError(message, where, FailedFile{shownName, ReasonForError(err)});
}

void RaiseOpenFailure(FilePurpose purpose, SystemError err, Location where,
                      const std::string& shownName) {
  RaiseSystemError(MessageForOpenError(err, purpose), where, shownName, err);
}

void RaiseReadFailure(SystemError err, Location where, const std::string& shownName) {
  RaiseSystemError(MessageForReadError(err), where, shownName, err);
}

void RaiseWriteFailure(SystemError err, Location where, const std::string& shownName) {
  RaiseSystemError(MessageForWriteError(err), where, shownName, err);
}

void RaiseRefusal(ErrorMessage message, Location where, const std::string& shownName,
                  std::string_view reason) {
  RaiseFileError(message, where, FailedFile{shownName, std::string(reason)});
}

// Every error value gives the same message, so the parameter has no name; the cause still reaches
// the report through ReasonForError.
ErrorMessage MessageForReadError(SystemError) {
  return ErrorMessage::PathFileAccessError;
}

}  // namespace tally::platform
