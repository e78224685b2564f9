/*
 * Turns a failure into a thrown ErrorReport that carries its message and location, and words each
 * message for display.
 */
#include "failure/error_report.h"

#include <utility>

namespace tally {

// Does not return: SetColours and MoveCursor call it ahead of their assignments, so a rejected
// value leaves the screen model unchanged.
void RaiseError(ErrorMessage message, Location location) {
  throw ErrorReport{message, location};
}

void RaiseFileError(ErrorMessage message, Location location, FailedFile file) {
  throw ErrorReport{message, location, std::move(file)};
}

std::string_view MessageText(ErrorMessage message) {
  switch (message) {
    case ErrorMessage::FileNotFound: return "File not found";
    case ErrorMessage::PathNotFound: return "Path not found";
    case ErrorMessage::PathFileAccessError: return "Path/File access error";
    case ErrorMessage::PermissionDenied: return "Permission denied";
    case ErrorMessage::InputPastEndOfFile: return "Input past end of file";
    case ErrorMessage::DiskFull: return "Disk full";
    case ErrorMessage::Overflow: return "Overflow";
    case ErrorMessage::IllegalFunctionCall: return "Illegal function call";
    case ErrorMessage::OutOfStringSpace: return "Out of string space";
    case ErrorMessage::Break: return "*Break*";
  }
  // Catches a value that matches no case; with no default label above, compilers can warn about an
  // enumerator left out.
  return "Internal error";
}

}  // namespace tally
