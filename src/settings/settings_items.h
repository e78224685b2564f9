// Reading the settings file item by item. Items are separated by commas and
// line ends; an item may be quoted. The reader pulls the file's bytes a
// piece at a time as it parses, so that only the piece at hand and the
// items read are ever held, whatever the size of the file, and nothing
// behind the point where the reading stops is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input_file.h"
#include "settings/run_settings.h"
#include "text/conversions.h"

namespace tally {

// The bytes taken from the file at a time: small enough that the reader's
// memory stays far below a megabyte, large enough that a long file costs
// few reads.
inline constexpr std::size_t kSettingsPieceBytes = 64 * 1024;

// Where the reader stands: the piece of the file at hand, and where the
// next piece comes from. Bytes already in memory are one piece with
// nothing behind it.
struct SettingsInput {
  const InputFile* file = nullptr;  // none: the piece is all there is
  std::int64_t fileOffset = 0;      // of the first byte not yet taken from the file
  std::string piece;                // the bytes taken and not yet dropped
  std::size_t next = 0;             // in piece: where the next item starts
  std::int64_t pieceStart = 0;      // the position in the file of piece[0]
  bool ended = false;               // the piece reaches the end of the file (or a Ctrl-Z)
  SettingsNotes* notes = nullptr;   // where odd bytes met are noted; none: not noted
  std::int64_t linesDropped = 0;    // LFs in the bytes dropped from in front of piece
};

// The input over a file's contents in memory; a Ctrl-Z ends the file.
SettingsInput StartSettingsInput(std::string_view contents);
SettingsInput StartSettingsInput(std::string_view contents, SettingsNotes& notes);
// The input over an open file, read from its start as the items need it;
// what it meets that the notes keep is noted there as it is read, so that
// a reading that fails keeps what it met up to the failure.
SettingsInput StartSettingsInput(const InputFile& file, SettingsNotes& notes);

// How many bytes of the file lie before the next item.
std::int64_t SettingsPosition(const SettingsInput& input);

// True when the next byte would be the end of the file. Skips nothing.
bool AtEndOfSettings(SettingsInput& input);

// Reads the next item; "Input past end of file" when only blanks, or
// nothing, are left; "Out of string space" for an item longer than a
// text can hold.
Text ReadSettingsItem(SettingsInput& input);

// The settings the input holds: the message-area path, the display-area
// path, then levels until the end of the file (at least one; at most the
// list's room, further items are not read).
RunSettings ReadSettings(SettingsInput& input);

// The same from a file's contents in memory.
RunSettings ReadSettingsContents(std::string_view contents);
RunSettings ReadSettingsContents(std::string_view contents, SettingsNotes& notes);

}  // namespace tally
