#include "listing/listing_lines.h"

#include <string>

#include "text/box_characters.h"

namespace tally {
namespace {

using namespace cp437;
constexpr char kDouble = kDoubleHorizontal;
constexpr char kSingle = kHorizontal;

constexpr std::string_view kLineEnd = "\r\n";

Text Run(std::size_t count, char c) {
  return Text(count, c);
}
Text Doubles(std::size_t count) {
  return Run(count, kDouble);
}
Text Singles(std::size_t count) {
  return Run(count, kSingle);
}
Text Str(char c) {
  return Text(1, c);
}
Text Str(std::string_view s) {
  return Text(s);
}

// The text padded with blanks to the width; never shorter than the text.
Text Padded(const Text& text, std::size_t width) {
  return text.size() >= width ? text : text + BlankRun(static_cast<int>(width - text.size()));
}

// Joins the pieces of one line.
template <typename... Pieces>
Text Line(const Pieces&... pieces) {
  Text line;
  ((line += Str(pieces)), ...);
  return line;
}

const AnsiPalette& ansi = kAnsiPalette;

}  // namespace

Text NumberField(std::int16_t number) {
  return TrimmedNumber(number) + BlankRun(number <= 9 ? 10 : 9);
}

Text DescriptionField(const Text& description) {
  return Padded(description, 50);
}

Text CountField(std::int16_t count) {
  return Padded(TrimmedNumber(count), 8);
}

Text TotalField(const TotalText& total) {
  return Padded(total, 11);
}

Text PlainRow(std::int16_t number, const ConferenceEntry& entry) {
  return Line(Doubles(3), Str(kVertical), " ", NumberField(number),
              DescriptionField(entry.description), CountField(entry.messageCount), Str(kVertical),
              " ", Doubles(2));
}

Text ColourRow(std::int16_t number, const ConferenceEntry& entry) {
  return Line(Doubles(3), ansi.whiteOnBlue, Str(kVertical), " ", ansi.yellowOnBlue,
              NumberField(number), ansi.whiteOnBlue, DescriptionField(entry.description),
              ansi.redOnBlue, CountField(entry.messageCount), ansi.blackOnBlue, Str(kVertical),
              ansi.reset, Doubles(1), ansi.bold, Doubles(2));
}

Text PlainHeader() {
  const Text v = Str(kVertical);
  const Text lines[] = {
      Doubles(78),
      Line(Doubles(2), kTopLeft + Singles(8) + kTopRight, Doubles(7),
           kTopLeft + Singles(25) + kTopRight, Doubles(11), kTopLeft + Singles(17) + kTopRight,
           Doubles(2)),
      Line(Doubles(2), v, " Conf # ", v, " ", Doubles(6), v, " Conference discription  ", v, " ",
           Doubles(10), v, "  # or messages  ", v, " ", Doubles(1)),
      Line(Doubles(2), kBottomLeft + Singles(8) + kBottomRight, " ", Doubles(6),
           kBottomLeft + Singles(25) + kBottomRight, " ", Doubles(10),
           kBottomLeft + Singles(17) + kBottomRight, " ", Doubles(1)),
      Line(Doubles(3), Singles(10), Doubles(7), Singles(27), Doubles(11), Singles(19), Doubles(1)),
      Line(Doubles(3), kTopLeft + Singles(70) + kTopRight, Doubles(3)),
  };
  Text bytes;
  for (const Text& line : lines) bytes += line + Str(kLineEnd);
  return bytes;
}

// The colour file places its boxes and shadows differently from the plain
// file (shadows are doubles in the reset colours), so each line is built
// from its own pieces. Every line ends bold, which the next line's leading
// doubles inherit.
Text ColourHeader() {
  const Text v = Str(kVertical);
  const Text lines[] = {
      Line(ansi.bold, Doubles(78)),
      Line(Doubles(1), ansi.whiteOnBlue, kTopLeft + Singles(8), ansi.blackOnBlue, Str(kTopRight),
           ansi.bold, Doubles(9), ansi.whiteOnBlue, kTopLeft + Singles(25), ansi.blackOnBlue,
           Str(kTopRight), ansi.bold, Doubles(11), ansi.whiteOnBlue, kTopLeft + Singles(17),
           ansi.blackOnBlue, Str(kTopRight), ansi.bold, Doubles(1)),
      Line(Doubles(1), ansi.whiteOnBlue, v, ansi.yellowOnBlue, " Conf # ", ansi.blackOnBlue, v,
           ansi.reset, Doubles(1), ansi.bold, Doubles(8), ansi.whiteOnBlue,
           v + " Conference discription  ", ansi.blackOnBlue, v, ansi.reset, Doubles(1), ansi.bold,
           Doubles(10), ansi.whiteOnBlue, v, ansi.redOnBlue, "  # or messages  ", ansi.blackOnBlue,
           v, ansi.reset, Doubles(1), ansi.bold),
      Line(Doubles(1), ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue,
           Singles(8) + kBottomRight, ansi.reset, Doubles(1), ansi.bold, Doubles(8),
           ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue, Singles(25) + kBottomRight,
           ansi.reset, Doubles(1), ansi.bold, Doubles(10), ansi.whiteOnBlue, Str(kBottomLeft),
           ansi.blackOnBlue, Singles(17) + kBottomRight, ansi.reset, Doubles(1), ansi.bold),
      Line(Doubles(2), ansi.reset, Doubles(10), ansi.bold, Doubles(9), ansi.reset, Doubles(27),
           ansi.bold, Doubles(11), ansi.reset, Doubles(19), ansi.bold),
      Line(Doubles(3), ansi.whiteOnBlue, kTopLeft + Singles(70), ansi.blackOnBlue, Str(kTopRight),
           ansi.bold, Doubles(3)),
  };
  Text bytes;
  for (const Text& line : lines) bytes += line + Str(kLineEnd);
  return bytes;
}

Text PlainFooter(const TotalText& total) {
  const Text v = Str(kVertical);
  const Text lines[] = {
      Line(Doubles(3), kBottomLeft + Singles(70) + kBottomRight, " ", Doubles(2)),
      Line(Doubles(4), Singles(72), Doubles(2)),
      Line(Doubles(3), kTopLeft + Singles(22) + kTopRight, Doubles(17),
           kTopLeft + Singles(29) + kTopRight, Doubles(3)),
      Line(Doubles(3), v, "  TALLYCONF ver 3.0   ", v, " ", Doubles(16), v,
           " Total Messages : ", TotalField(total), v, " ", Doubles(2)),
      Line(Doubles(3), kBottomLeft + Singles(22) + kBottomRight, " ", Doubles(16),
           kBottomLeft + Singles(29) + kBottomRight, " ", Doubles(2)),
      Line(Doubles(4), Singles(24), Doubles(17), Singles(31), Doubles(2)),
  };
  Text bytes;
  for (const Text& line : lines) bytes += line + Str(kLineEnd);
  return bytes;
}

Text ColourFooter(const TotalText& total) {
  const Text v = Str(kVertical);
  const Text lines[] = {
      Line(Doubles(3), ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue,
           Singles(70) + kBottomRight, ansi.reset, Doubles(1), ansi.bold, Doubles(2)),
      Line(Doubles(4), ansi.reset, Doubles(72), ansi.bold, Doubles(2)),
      Line(Doubles(3), ansi.whiteOnBlue, kTopLeft + Singles(22), ansi.blackOnBlue, Str(kTopRight),
           ansi.bold, Doubles(17), ansi.whiteOnBlue, kTopLeft + Singles(29), ansi.blackOnBlue,
           Str(kTopRight), ansi.bold, Doubles(3)),
      Line(Doubles(3), ansi.whiteOnBlue, v + "  ", ansi.yellowOnBlue, "TALLYCONF ver ",
           ansi.redOnBlue, "3.0   ", ansi.blackOnBlue, v, ansi.reset, Doubles(1), ansi.bold,
           Doubles(16), ansi.whiteOnBlue, v + " Total Messages : ", ansi.yellowOnBlue,
           TotalField(total), ansi.blackOnBlue, v, ansi.reset, Doubles(1), ansi.bold, Doubles(2)),
      Line(Doubles(3), ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue,
           Singles(22) + kBottomRight, ansi.reset, Doubles(1), ansi.bold, Doubles(16),
           ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue, Singles(29) + kBottomRight,
           ansi.reset, Doubles(1), ansi.bold, Doubles(2)),
      Line(Doubles(4), ansi.reset, Doubles(24), ansi.bold, Doubles(17), ansi.reset, Doubles(31),
           ansi.bold, Doubles(2)),
  };
  Text bytes;
  for (const Text& line : lines) bytes += line + Str(kLineEnd);
  return bytes;
}

ListingParts BuildListingParts(const ConferenceTable& table) {
  ListingParts parts{PlainHeader(), ColourHeader(), {}, {}};
  for (std::int16_t i = 1; i <= table.count; ++i) {
    const auto n = static_cast<std::size_t>(i);
    parts.plainRow[n] = PlainRow(i, table.entry[n]) + Str(kLineEnd);
    parts.colourRow[n] = ColourRow(i, table.entry[n]) + Str(kLineEnd);
  }
  return parts;
}

LevelListing BuildLevelListing(const ConferenceTable& table, const ListingParts& parts,
                               std::int16_t level) {
  LevelListing listing{parts.plainHeader, parts.colourHeader, "0"};
  // At most 100 counts of at most 32767: exact in 32 bits.
  std::int32_t total = 0;
  for (std::int16_t i = 1; i <= table.count; ++i) {
    const auto n = static_cast<std::size_t>(i);
    if (level < table.entry[n].accessLevel) continue;
    total += table.entry[n].messageCount;
    listing.plain += parts.plainRow[n];
    listing.colour += parts.colourRow[n];
  }
  listing.total = std::to_string(total);
  listing.plain += PlainFooter(listing.total);
  listing.colour += ColourFooter(listing.total);
  return listing;
}

}  // namespace tally
