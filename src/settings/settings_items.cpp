#include "settings/settings_items.h"

#include <algorithm>
#include <cstring>

#include "failure/error_locations.h"
#include "text/parse_number.h"

namespace tally {
namespace {

constexpr char kCtrlZ = '\x1A';

bool NotesOpen(const SettingsInput& input) {
  return input.notes != nullptr &&
         (input.notes->loneLineFeedLine == 0 || input.notes->nulByteLine == 0);
}

std::int64_t LineFeedsBefore(const SettingsInput& input, std::size_t end) {
  return std::count(input.piece.begin(), input.piece.begin() + static_cast<std::ptrdiff_t>(end),
                    '\n');
}

// Counts the LFs of the bytes in front of end that are about to be dropped
// from the piece, so that a line can still be numbered behind them. Once
// both notes are taken nothing is counted.
void DropLines(SettingsInput& input, std::size_t end) {
  if (NotesOpen(input)) input.linesDropped += LineFeedsBefore(input, end);
}

// Notes the line of the byte at index in the piece, unless a line is noted
// already: only the first of a kind is told.
void NoteLine(SettingsInput& input, std::int64_t SettingsNotes::*line, std::size_t index) {
  if (input.notes == nullptr || input.notes->*line != 0) return;
  input.notes->*line = 1 + input.linesDropped + LineFeedsBefore(input, index);
}

// Takes the next piece of the file behind the bytes not yet consumed,
// which stay in front of it. A Ctrl-Z ends the file there: the piece is cut
// before it and nothing further is taken. True when bytes were added.
bool TakeNextPiece(SettingsInput& input) {
  if (input.ended) return false;
  std::string& piece = input.piece;
  DropLines(input, input.next);
  piece.erase(0, input.next);
  input.pieceStart += static_cast<std::int64_t>(input.next);
  input.next = 0;
  const std::size_t kept = piece.size();
  piece.resize(kept + kSettingsPieceBytes);
  const std::size_t got = ReadAt(*input.file, input.fileOffset, piece.data() + kept,
                                 kSettingsPieceBytes, at::kSettingsRead);
  piece.resize(kept + got);
  input.fileOffset += static_cast<std::int64_t>(got);
  if (got < kSettingsPieceBytes) input.ended = true;  // the physical end of the file
  const std::size_t ctrlZ = piece.find(kCtrlZ, kept);
  if (ctrlZ != std::string::npos) {
    piece.resize(ctrlZ);
    input.ended = true;
  }
  return piece.size() > kept;
}

// True when at least count bytes are left before the end of the file.
bool HasBytes(SettingsInput& input, std::size_t count) {
  while (input.piece.size() - input.next < count) {
    if (!TakeNextPiece(input)) return false;
  }
  return true;
}

// Passes over the NUL bytes from next on, inside an item, which drops them
// all whatever their number. Where they use up the piece, the file's hole
// there, which reads as NUL bytes, is passed over unread, so that a sparse
// file costs only its data.
void SkipZeros(SettingsInput& input) {
  static constexpr char kZeros[4096] = {};
  for (;;) {
    const std::string& piece = input.piece;
    while (piece.size() - input.next >= sizeof kZeros &&
           std::memcmp(piece.data() + input.next, kZeros, sizeof kZeros) == 0) {
      input.next += sizeof kZeros;
    }
    while (input.next < piece.size() && piece[input.next] == '\0') ++input.next;
    if (input.next < piece.size() || input.ended) return;
    const std::int64_t data = NextDataOffset(*input.file, input.fileOffset, at::kSettingsRead);
    DropLines(input, input.piece.size());
    input.piece.clear();
    input.next = 0;
    input.pieceStart = data;
    input.fileOffset = data;
    if (!TakeNextPiece(input)) return;
  }
}

bool At(SettingsInput& input, char c) {
  return HasBytes(input, 1) && input.piece[input.next] == c;
}

char TakeByte(SettingsInput& input) {
  return input.piece[input.next++];
}

void SkipBlanks(SettingsInput& input) {
  while (At(input, ' ')) ++input.next;
}

// Adds a character to the item, which cannot grow past the longest text.
void Store(Text& item, std::size_t blanksBefore, char c) {
  if (item.size() + blanksBefore >= kLongestText) {
    RaiseError(ErrorMessage::OutOfStringSpace, at::kSettingsItemLength);
  }
  item.append(blanksBefore, ' ');
  item += c;
}

// A quoted item: everything up to the closing quote or the end of the file,
// NUL bytes left out. Behind the quote, blanks are skipped and then a comma
// or a CR LF pair ends the item; anything else, a CR without its LF
// included, stays for the next item. A LF without its CR inside the quotes
// is kept in the item, and noted.
Text ReadQuotedItem(SettingsInput& input) {
  Text item;
  ++input.next;  // the opening quote
  char previous = '"';
  while (HasBytes(input, 1) && !At(input, '"')) {
    const char c = TakeByte(input);
    if (c == '\0') {
      NoteLine(input, &SettingsNotes::nulByteLine, input.next - 1);
      SkipZeros(input);
    } else {
      if (c == '\n' && previous != '\r') {
        NoteLine(input, &SettingsNotes::loneLineFeedLine, input.next - 1);
      }
      Store(item, 0, c);
    }
    previous = c;
  }
  if (At(input, '"')) ++input.next;
  SkipBlanks(input);
  if (At(input, ',')) {
    ++input.next;
  } else if (HasBytes(input, 2) && input.piece[input.next] == '\r' &&
             input.piece[input.next + 1] == '\n') {
    input.next += 2;
  }
  return item;
}

// An unquoted item: up to a comma, a CR (with the LF behind it, if any) or
// the end of the file. A LF on its own does not end the item: it is left out,
// and so is a CR directly behind it, so lines ended by a bare LF run together.
// Blanks are held back until a character follows them, so that the blanks
// at the item's end, which are removed, never count towards its length.
Text ReadPlainItem(SettingsInput& input) {
  Text item;
  std::size_t heldBlanks = 0;
  while (HasBytes(input, 1)) {
    const char c = TakeByte(input);
    if (c == ',') break;
    if (c == '\r') {
      if (At(input, '\n')) ++input.next;
      break;
    }
    if (c == '\n') {
      // Every LF that gets here follows no CR: a CR ends the item and takes
      // its LF along.
      NoteLine(input, &SettingsNotes::loneLineFeedLine, input.next - 1);
      if (At(input, '\r')) ++input.next;
      continue;
    }
    if (c == '\0') {
      NoteLine(input, &SettingsNotes::nulByteLine, input.next - 1);
      SkipZeros(input);
      continue;
    }
    if (c == ' ') {
      ++heldBlanks;
      continue;
    }
    if (c == '\t' && item.empty() && heldBlanks == 0) continue;  // tabs at the start are dropped
    Store(item, heldBlanks, c);
    heldBlanks = 0;
  }
  return item;
}

}  // namespace

SettingsInput StartSettingsInput(std::string_view contents) {
  SettingsInput input;
  input.piece = contents.substr(0, contents.find(kCtrlZ));
  input.ended = true;
  return input;
}

SettingsInput StartSettingsInput(std::string_view contents, SettingsNotes& notes) {
  SettingsInput input = StartSettingsInput(contents);
  input.notes = &notes;
  return input;
}

SettingsInput StartSettingsInput(const InputFile& file, SettingsNotes& notes) {
  SettingsInput input;
  input.file = &file;
  input.notes = &notes;
  return input;
}

std::int64_t SettingsPosition(const SettingsInput& input) {
  return input.pieceStart + static_cast<std::int64_t>(input.next);
}

bool AtEndOfSettings(SettingsInput& input) {
  return !HasBytes(input, 1);
}

Text ReadSettingsItem(SettingsInput& input) {
  SkipBlanks(input);
  if (AtEndOfSettings(input)) RaiseError(ErrorMessage::InputPastEndOfFile, at::kSettingsRead);
  if (At(input, '"')) return ReadQuotedItem(input);
  return ReadPlainItem(input);
}

RunSettings ReadSettings(SettingsInput& input) {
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

RunSettings ReadSettingsContents(std::string_view contents) {
  SettingsInput input = StartSettingsInput(contents);
  return ReadSettings(input);
}

RunSettings ReadSettingsContents(std::string_view contents, SettingsNotes& notes) {
  SettingsInput input = StartSettingsInput(contents, notes);
  return ReadSettings(input);
}

}  // namespace tally
