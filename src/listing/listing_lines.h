// The bytes of the two display files of one security level: the plain file
// drawn with code page 437 box characters, and the colour file drawn with
// the same characters and ANSI colour sequences. Pure functions, no files.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "listing/total_text.h"
#include "scan/conference_table.h"

namespace tally {

// The six colour sequences of the colour file, written as they are.
struct AnsiPalette {
  std::string_view whiteOnBlue;
  std::string_view yellowOnBlue;
  std::string_view redOnBlue;
  std::string_view blackOnBlue;
  std::string_view bold;
  std::string_view reset;
};
inline constexpr AnsiPalette kAnsiPalette{
    "\x1B[37;44m", "\x1B[33;44m", "\x1B[31;44m", "\x1B[0;44;30m", "\x1B[0;1m", "\x1B[0;0m",
};

// The fields of a row and of the footer, each padded with blanks to its
// width: number 11 (12 for 100), description 50, count 8, total 11.
Text NumberField(std::int16_t number);
Text DescriptionField(const Text& description);
Text CountField(std::int16_t count);
Text TotalField(const TotalText& total);

// One conference's row, without its line end.
Text PlainRow(std::int16_t number, const ConferenceEntry& entry);
Text ColourRow(std::int16_t number, const ConferenceEntry& entry);

// The six header lines and the six footer lines, each ended by CR LF; a
// footer as the bytes before the total's field and the bytes after it.
struct FooterAround {
  Text beforeTotal;
  Text afterTotal;
};
Text PlainHeader();
Text ColourHeader();
FooterAround PlainFooterAround();
FooterAround ColourFooterAround();

// What every level's files share, built once for all levels: the headers,
// the footers around their total and each conference's rows, each line
// ended by CR LF.
struct ListingParts {
  Text plainHeader;
  Text colourHeader;
  FooterAround plainFooter;
  FooterAround colourFooter;
  std::array<Text, kMaxConferences + 1> plainRow;  // by conference number
  std::array<Text, kMaxConferences + 1> colourRow;
};
ListingParts BuildListingParts(const ConferenceTable& table);

// The files of a level: the conferences whose access level the level
// reaches (signed comparison), in table order, and the total of their
// counts, kept in 32 bits so that it is exact for any table.
struct LevelListing {
  Text plain;
  Text colour;
  TotalText total;
};
LevelListing BuildLevelListing(const ConferenceTable& table, const ListingParts& parts,
                               std::int16_t level);

}  // namespace tally
