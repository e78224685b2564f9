#include "app/report_output.h"

#include <unistd.h>

namespace tally {

void PrintErrorReport(TextConsole&, const ErrorReport& report) {
  std::string bytes = "\r\n" + ReportLine(report) + "\r\n";
  if (report.message == ErrorMessage::Break) bytes = "*Break*";
  (void)!write(1, bytes.data(), bytes.size());
}

}  // namespace tally
