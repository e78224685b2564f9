#include "settings/settings_items.h"

#include "failure/error_locations.h"

namespace tally {
namespace {

constexpr char kCtrlZ = '\x1A';

bool At(const SettingsInput& input, char c) {
  return input.next < input.bytes.size() && input.bytes[input.next] == c;
}

void SkipBlanks(SettingsInput& input) {
  while (At(input, ' ')) ++input.next;
}

// A quoted item: everything up to the closing quote or the end of the file,
// NUL bytes left out. Behind the quote, blanks are skipped and then a comma
// or a CR LF pair ends the item; anything else, a CR without its LF
// included, stays for the next item.
Text ReadQuotedItem(SettingsInput& input) {
  Text item;
  ++input.next;  // the opening quote
  while (input.next < input.bytes.size() && !At(input, '"')) {
    const char c = input.bytes[input.next++];
    if (c != '\0') item += c;
  }
  if (At(input, '"')) ++input.next;
  SkipBlanks(input);
  if (At(input, ',')) {
    ++input.next;
  } else if (At(input, '\r') && input.next + 1 < input.bytes.size() &&
             input.bytes[input.next + 1] == '\n') {
    input.next += 2;
  }
  return item;
}

// An unquoted item: up to a comma, a CR (with the LF behind it, if any) or
// the end of the file. A LF on its own does not end the item: it is left out,
// and so is a CR directly behind it, so lines ended by a bare LF run together.
Text ReadPlainItem(SettingsInput& input) {
  Text item;
  while (input.next < input.bytes.size()) {
    const char c = input.bytes[input.next++];
    if (c == ',') break;
    if (c == '\r') {
      if (At(input, '\n')) ++input.next;
      break;
    }
    if (c == '\n') {
      if (At(input, '\r')) ++input.next;
      continue;
    }
    if (c == '\0') continue;
    if (c == '\t' && item.empty()) continue;  // tabs at the start are dropped
    item += c;
  }
  const std::size_t last = item.find_last_not_of(' ');
  item.erase(last == Text::npos ? 0 : last + 1);
  return item;
}

}  // namespace

SettingsInput StartSettingsInput(std::string_view contents) {
  return SettingsInput{contents.substr(0, contents.find(kCtrlZ)), 0};
}

bool AtEndOfSettings(const SettingsInput& input) {
  return input.next >= input.bytes.size();
}

Text ReadSettingsItem(SettingsInput& input) {
  SkipBlanks(input);
  if (AtEndOfSettings(input)) RaiseError(ErrorMessage::InputPastEndOfFile, at::kSettingsRead);
  if (At(input, '"')) return ReadQuotedItem(input);
  return ReadPlainItem(input);
}

RunSettings ReadSettingsContents(std::string_view contents) {
  SettingsInput input = StartSettingsInput(contents);
  RunSettings settings;
  settings.messageAreaPath = ReadSettingsItem(input);
  settings.displayAreaPath = ReadSettingsItem(input);
  // A level is judged by the first four characters of its item alone. Only
  // the end of the file ends the list, checked after each level is stored.
  SecurityLevelList& levels = settings.levels;
  do {
    ++levels.count;
    const Text item = ReadSettingsItem(input);
    const double value = ParseNumber(TrimBlanks(LeftPart(item, 4)));
    levels.level[static_cast<std::size_t>(levels.count)] =
        RoundToInteger(value, at::kSettingsLevel);
  } while (!AtEndOfSettings(input) && levels.count < kMaxSecurityLevels);
  return settings;
}

}  // namespace tally
