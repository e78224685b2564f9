// The order of work of both runs, and the standard error report that ends
// a run for any failure.
#include "app/driver.h"

#include <new>
#include <optional>

#include "app/command_tail.h"
#include "app/program_information.h"
#include "app/report_output.h"
#include "console/console_session.h"
#include "console/screen_chrome.h"
#include "console/text_console.h"
#include "failure/error_locations.h"
#include "failure/error_report.h"
#include "listing/listing_files.h"
#include "listing/run_log.h"
#include "platform/board.h"
#include "scan/conference_reader.h"
#include "scan/message_counter.h"
#include "settings/install_dialogue.h"
#include "settings/settings_file.h"

namespace tally {
namespace {

// Each run keeps one table of the names in the directories it looks up, so
// that no directory is read twice. What the settings file held that its
// reading notes is left in notes, also when the run fails.
void RunListing(TextConsole& console, const Text& tail, SettingsNotes& notes) {
  Board board = OpenBoard(at::kBoardOpen);
  const RunSettings settings = ReadSettingsFile(board, notes);
  ClearScreen(console);
  ConferenceTable table = ReadConferenceFile(board);
  TitleBanner(console, BannerForm::Listing);
  CountMessages(console, board, settings, table);
  const TotalText total = WriteListingFiles(console, board, settings, table);
  ClosingCredits(console);
  if (LogSwitchOn(tail)) AppendRunLog(board, total);
  for (int i = 0; i < 3; ++i) EndLine(console);
}

void RunInstall(TextConsole& console) {
  Board board = OpenBoard(at::kBoardOpen);
  ClearScreen(console);
  TitleBanner(console, BannerForm::Install);
  RunInstallDialogue(console, board);
}

// The usage or the version on standard output, before the terminal or any
// file is touched.
int PrintInformation(InformationAsked asked) {
  const std::string refusal =
      WriteAllToStandardOutput(asked == InformationAsked::Usage ? UsageText() : VersionText());
  if (refusal.empty()) return kExitCompleted;
  WriteToStandardError("tallycnf: standard output: " + refusal + "\n");
  return kExitFailed;
}

}  // namespace

int RunProgram(int argc, const char* const* argv) {
  const InformationAsked asked = AskedForInformation(TypedCommandTail(argc, argv));
  if (asked != InformationAsked::None) return PrintInformation(asked);

  const Text tail = CommandTail(argc, argv);
  TextConsole console = OpenConsole();
  int status = kExitCompleted;
  std::optional<FailedFile> failedFile;
  SettingsNotes settingsNotes;
  try {
    if (ChooseRun(tail) == RunChoice::Listing) {
      RunListing(console, tail, settingsNotes);
    } else if (DialogueFitsTerminal(console)) {
      RunInstall(console);
    } else {
      status = kExitFailed;  // refused before anything was drawn or saved
    }
  } catch (const ErrorReport& report) {
    // Every file the run opened was closed as the failure unwound.
    PrintErrorReport(console, report);
    failedFile = report.file;
    status = kExitFailed;
  } catch (const std::bad_alloc&) {
    PrintErrorReport(console, ErrorReport{ErrorMessage::OutOfStringSpace, at::kTextStorage});
    status = kExitFailed;
  }
  CloseConsole(console);
  // The report cannot say which file failed; this line can. It comes once
  // the terminal is given back, so that it lands below the screen.
  if (failedFile) WriteToStandardError(FailedFileLine(*failedFile));
  // Then why the settings may not have read as the operator meant, the
  // likely cause of a failure in their reading, said after any run.
  const std::string notes = SettingsNoteLines(settingsNotes);
  if (!notes.empty()) WriteToStandardError(notes);
  return status;
}

}  // namespace tally
