/*
 * Joins the arguments into one tail and compares it whole, so that an extra argument, as in
 * INSTALL X, matches nothing and leaves a plain listing run.
 */
#include "app/command_tail.h"

namespace tally {

Text TypedCommandTail(int argc, const char* const* argv) {
  Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  std::size_t start = tail.find_first_not_of(' ');
  tail.erase(0, start == Text::npos ? tail.size() : start);
  // The explicit length 2 keeps the NUL in the set; without it the view would end at the CR.
  std::size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != Text::npos) tail.erase(end);
  return tail;
}

Text CommandTail(int argc, const char* const* argv) {
  return UpperCase(TypedCommandTail(argc, argv));
}

RunChoice ChooseRun(const Text& tail) {
  return tail == "INSTALL" ? RunChoice::Install : RunChoice::Listing;
}

bool LogSwitchOn(const Text& tail) {
  return tail == "-D";
}

InformationAsked AskedForInformation(const Text& typedTail) {
  if (typedTail == "--help") return InformationAsked::Usage;
  if (typedTail == "--version") return InformationAsked::Version;
  return InformationAsked::None;
}

}  // namespace tally
