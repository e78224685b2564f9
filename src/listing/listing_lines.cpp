/*
 * Builds the plain and the colour listing of a security level as byte strings, one character per
 * column apart from the colour sequences. Small helpers make runs, edges and padded fields, and
 * Line joins them into rows whose piece widths are chosen by hand to add up. BuildListingParts
 * renders once what does not depend on the level: headers, footers split around the total, and a
 * finished row for each conference. BuildLevelListing then only selects rows, sums their counts
 * and joins the parts, so the parts must come from the same table it is given. No state is kept
 * between calls.
 */
#include "listing/listing_lines.h"

#include <initializer_list>
#include <string>

#include "text/box_characters.h"

namespace tally {
namespace {

using namespace cp437;
// A box character is a single code page 437 byte, so a text's size is also its width in columns;
// the padding and the width sums rely on this.
constexpr char kDouble = kDoubleHorizontal;
constexpr char kSingle = kHorizontal;

constexpr std::string_view kLineEnd = "\r\n";
// Room for the longest line of either file, colour sequences included, so
// that joining a line's pieces allocates once.
constexpr std::size_t kLineCapacity = 256;

Text Run(std::size_t count, char c) {
  return Text(count, c);
}
Text Doubles(std::size_t count) {
  return Run(count, kDouble);
}
Text Singles(std::size_t count) {
  return Run(count, kSingle);
}
// Line views its pieces as string_view, to which a lone char does not convert, so a single box
// character is first made a one-character Text.
Text Str(char c) {
  return Text(1, c);
}
// An owned copy of a view, so that it can be joined to a Text with +.
Text Str(std::string_view s) {
  return Text(s);
}

// The text padded with blanks to the width; never shorter than the text.
Text Padded(Text text, std::size_t width) {
  // The test also protects the subtraction: sizes are unsigned, so a text longer than the width
  // would give a huge blank count instead of a negative one.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Joins the pieces of one line.
template <typename... Pieces>
Text Line(const Pieces&... pieces) {
  Text line;
  line.reserve(kLineCapacity);
  ((line += std::string_view(pieces)), ...);
  return line;
}

// The lines one after another, each ended by CR LF.
Text EndedLines(std::initializer_list<Text> lines) {
  Text bytes;
  for (const Text& line : lines) bytes += line + Str(kLineEnd);
  return bytes;
}

// Every line of the files is 78 characters wide. The boxes, by the width
// of single lines between their corners; each box's shadow on the row
// below it is two wider.
constexpr std::size_t kLineWidth = 78;
constexpr std::size_t kNumberBox = 8;        // " Conf # "
constexpr std::size_t kDescriptionBox = 25;  // " Conference discription  "
constexpr std::size_t kCountBox = 17;        // "  # or messages  "
constexpr std::size_t kTableBox = 70;        // around the conferences' rows
constexpr std::size_t kVersionBox = 22;      // "  TALLYCONF ver 3.0   "
constexpr std::size_t kTotalBox = 29;        // " Total Messages : " and the total

// The extra two stand for the corners, so the shadow is as wide as the whole edge: a box of 70 has
// edges and a shadow of 72. The lines start the shadow one column further right than its box.
constexpr std::size_t Shadow(std::size_t box) {
  return box + 2;
}

// The fields' widths, blanks padding each to its width.
constexpr std::size_t kDescriptionWidth = 50;
// A row's inside must fill kTableBox: one blank, number 11, description 50 and count 8 make 70.
// Changing one of these widths means changing the box too.
constexpr std::size_t kCountWidth = 8;
// The label " Total Messages : " takes 18 columns, and 18 + 11 is kTotalBox. Eleven also holds any
// 32-bit number, sign included.
constexpr std::size_t kTotalWidth = 11;

Text TopEdge(std::size_t box) {
  return kTopLeft + Singles(box) + kTopRight;
}
Text BottomEdge(std::size_t box) {
  return kBottomLeft + Singles(box) + kBottomRight;
}

const AnsiPalette& ansi = kAnsiPalette;

}  // namespace

// One digit with ten blanks and two digits with nine both give 11 columns, so the descriptions of
// conferences 1 to 99 start in the same column.
Text NumberField(std::int16_t number) {
  return TrimmedNumber(number) + BlankRun(number <= 9 ? 10 : 9);
}

// Padding does not cut, so the right border stays in its column only while the description has at
// most 50 characters.
Text DescriptionField(const Text& description) {
  return Padded(description, kDescriptionWidth);
}

Text CountField(std::int16_t count) {
  return Padded(TrimmedNumber(count), kCountWidth);
}

Text TotalField(const TotalText& total) {
  return Padded(total, kTotalWidth);
}

// With an 11-column number the widths are 3 + 1 + 1 + 11 + 50 + 8 + 1 + 1 + 2 = 78. The blank
// after the right border is the box's shadow at its side.
Text PlainRow(std::int16_t number, const ConferenceEntry& entry) {
  return Line(Doubles(3), Str(kVertical), " ", NumberField(number),
              DescriptionField(entry.description), CountField(entry.messageCount), Str(kVertical),
              " ", Doubles(2));
}

// Shows the same 78 columns as the plain row, plus 54 bytes of colour sequences. The white, yellow
// and red sequences set only colours, so they keep the bold that the line before left on; the
// black one starts with 0 and clears it, leaving the right border dark. The row must end bold
// again for the line that follows.
Text ColourRow(std::int16_t number, const ConferenceEntry& entry) {
  return Line(Doubles(3), ansi.whiteOnBlue, Str(kVertical), " ", ansi.yellowOnBlue,
              NumberField(number), ansi.whiteOnBlue, DescriptionField(entry.description),
              ansi.redOnBlue, CountField(entry.messageCount), ansi.blackOnBlue, Str(kVertical),
              ansi.reset, Doubles(1), ansi.bold, Doubles(2));
}

// Where a box has its shadow at the side, one blank replaces one double of the gap: the first gap
// is 7 doubles on the top edge line, then a blank and 6 doubles on the next two. The edge line
// adds up as 2 + 10 + 7 + 27 + 11 + 19 + 2 = 78.
Text PlainHeader() {
  const Text v = Str(kVertical);
  return EndedLines({
      Doubles(kLineWidth),
      Line(Doubles(2), TopEdge(kNumberBox), Doubles(7), TopEdge(kDescriptionBox), Doubles(11),
           TopEdge(kCountBox), Doubles(2)),
      Line(Doubles(2), v, " Conf # ", v, " ", Doubles(6), v, " Conference discription  ", v, " ",
           Doubles(10), v, "  # or messages  ", v, " ", Doubles(1)),
      Line(Doubles(2), BottomEdge(kNumberBox), " ", Doubles(6), BottomEdge(kDescriptionBox), " ",
           Doubles(10), BottomEdge(kCountBox), " ", Doubles(1)),
      Line(Doubles(3), Singles(Shadow(kNumberBox)), Doubles(7), Singles(Shadow(kDescriptionBox)),
           Doubles(11), Singles(Shadow(kCountBox)), Doubles(1)),
      Line(Doubles(3), TopEdge(kTableBox), Doubles(3)),
  });
}

// The colour file places its boxes and shadows differently from the plain
// file (shadows are doubles in the reset colours), so each line is built
// from its own pieces. Every line ends bold, which the next line's leading
// doubles inherit.
Text ColourHeader() {
  // Left and top edges are drawn white, right and bottom edges black, which makes the boxes look
  // raised. Corners therefore go with the edge whose colour they share. The top edge line shows 1
  // + 10 + 9 + 27 + 11 + 19 + 1 = 78 columns; sequences take no column and are left out of such
  // sums.
  const Text v = Str(kVertical);
  return EndedLines({
      Line(ansi.bold, Doubles(kLineWidth)),
      Line(Doubles(1), ansi.whiteOnBlue, kTopLeft + Singles(kNumberBox), ansi.blackOnBlue,
           Str(kTopRight), ansi.bold, Doubles(9), ansi.whiteOnBlue,
           kTopLeft + Singles(kDescriptionBox), ansi.blackOnBlue, Str(kTopRight), ansi.bold,
           Doubles(11), ansi.whiteOnBlue, kTopLeft + Singles(kCountBox), ansi.blackOnBlue,
           Str(kTopRight), ansi.bold, Doubles(1)),
      Line(Doubles(1), ansi.whiteOnBlue, v, ansi.yellowOnBlue, " Conf # ", ansi.blackOnBlue, v,
           ansi.reset, Doubles(1), ansi.bold, Doubles(8), ansi.whiteOnBlue,
           v + " Conference discription  ", ansi.blackOnBlue, v, ansi.reset, Doubles(1), ansi.bold,
           Doubles(10), ansi.whiteOnBlue, v, ansi.redOnBlue, "  # or messages  ", ansi.blackOnBlue,
           v, ansi.reset, Doubles(1), ansi.bold),
      Line(Doubles(1), ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue,
           Singles(kNumberBox) + kBottomRight, ansi.reset, Doubles(1), ansi.bold, Doubles(8),
           ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue,
           Singles(kDescriptionBox) + kBottomRight, ansi.reset, Doubles(1), ansi.bold, Doubles(10),
           ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue, Singles(kCountBox) + kBottomRight,
           ansi.reset, Doubles(1), ansi.bold),
      Line(Doubles(2), ansi.reset, Doubles(Shadow(kNumberBox)), ansi.bold, Doubles(9), ansi.reset,
           Doubles(Shadow(kDescriptionBox)), ansi.bold, Doubles(11), ansi.reset,
           Doubles(Shadow(kCountBox)), ansi.bold),
      Line(Doubles(3), ansi.whiteOnBlue, kTopLeft + Singles(kTableBox), ansi.blackOnBlue,
           Str(kTopRight), ansi.bold, Doubles(3)),
  });
}

// The footers as the bytes before the total's field and those after it,
// so that a level's footer is only its total put between them.
FooterAround PlainFooterAround() {
  const Text v = Str(kVertical);
  // The fourth footer line is cut at the total: 63 columns before it, 11 for the field and 4 after
  // it make 78. Its first half is therefore added without a line end, and the second half brings
  // the CR LF.
  return {
      EndedLines({
          Line(Doubles(3), BottomEdge(kTableBox), " ", Doubles(2)),
          Line(Doubles(4), Singles(Shadow(kTableBox)), Doubles(2)),
          Line(Doubles(3), TopEdge(kVersionBox), Doubles(17), TopEdge(kTotalBox), Doubles(3)),
      }) + Line(Doubles(3), v, "  TALLYCONF ver 3.0   ", v, " ", Doubles(16), v,
                " Total Messages : "),
      Line(v, " ", Doubles(2), kLineEnd) +
          EndedLines({
              Line(Doubles(3), BottomEdge(kVersionBox), " ", Doubles(16), BottomEdge(kTotalBox),
                   " ", Doubles(2)),
              Line(Doubles(4), Singles(Shadow(kVersionBox)), Doubles(17),
                   Singles(Shadow(kTotalBox)), Doubles(2)),
          }),
  };
}

// The colour state crosses the cut: the first half ends by switching to yellow on blue, which
// colours the total, and the second half begins by switching to black for the border. Whatever is
// put between them must not change the colours.
FooterAround ColourFooterAround() {
  const Text v = Str(kVertical);
  return {
      EndedLines({
          Line(Doubles(3), ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue,
               Singles(kTableBox) + kBottomRight, ansi.reset, Doubles(1), ansi.bold, Doubles(2)),
          Line(Doubles(4), ansi.reset, Doubles(Shadow(kTableBox)), ansi.bold, Doubles(2)),
          Line(Doubles(3), ansi.whiteOnBlue, kTopLeft + Singles(kVersionBox), ansi.blackOnBlue,
               Str(kTopRight), ansi.bold, Doubles(17), ansi.whiteOnBlue,
               kTopLeft + Singles(kTotalBox), ansi.blackOnBlue, Str(kTopRight), ansi.bold,
               Doubles(3)),
      }) + Line(Doubles(3), ansi.whiteOnBlue, v + "  ", ansi.yellowOnBlue, "TALLYCONF ver ",
                ansi.redOnBlue, "3.0   ", ansi.blackOnBlue, v, ansi.reset, Doubles(1), ansi.bold,
                Doubles(16), ansi.whiteOnBlue, v + " Total Messages : ", ansi.yellowOnBlue),
      Line(ansi.blackOnBlue, v, ansi.reset, Doubles(1), ansi.bold, Doubles(2), kLineEnd) +
          EndedLines({
              Line(Doubles(3), ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue,
                   Singles(kVersionBox) + kBottomRight, ansi.reset, Doubles(1), ansi.bold,
                   Doubles(16), ansi.whiteOnBlue, Str(kBottomLeft), ansi.blackOnBlue,
                   Singles(kTotalBox) + kBottomRight, ansi.reset, Doubles(1), ansi.bold,
                   Doubles(2)),
              Line(Doubles(4), ansi.reset, Doubles(Shadow(kVersionBox)), ansi.bold, Doubles(17),
                   ansi.reset, Doubles(Shadow(kTotalBox)), ansi.bold, Doubles(2)),
          }),
  };
}

ListingParts BuildListingParts(const ConferenceTable& table) {
  // The row arrays start out empty and are indexed by conference number from 1, so element 0 stays
  // empty, as do those above table.count. The count must not exceed kMaxConferences, the last
  // index.
  ListingParts parts{
      PlainHeader(), ColourHeader(), PlainFooterAround(), ColourFooterAround(), {}, {}};
  for (std::int16_t i = 1; i <= table.count; ++i) {
    const auto n = static_cast<std::size_t>(i);
    parts.plainRow[n] = PlainRow(i, table.entry[n]) + Str(kLineEnd);
    parts.colourRow[n] = ColourRow(i, table.entry[n]) + Str(kLineEnd);
  }
  return parts;
}

LevelListing BuildLevelListing(const ConferenceTable& table, const ListingParts& parts,
                               std::int16_t level) {
  // Starts from copies of the headers, leaving the shared parts untouched for the next level.
  LevelListing listing{parts.plainHeader, parts.colourHeader, "0"};
  // At most 100 counts of at most 32767: exact in 32 bits.
  std::int32_t total = 0;
  for (std::int16_t i = 1; i <= table.count; ++i) {
    const auto n = static_cast<std::size_t>(i);
    // An equal level is enough. With access levels 10, 20, 10 and counts 1000, 500, 20, level 10
    // lists the first and third for a total of 1020, and level 20 lists all three for 1520.
    if (level < table.entry[n].accessLevel) continue;
    total += table.entry[n].messageCount;
    listing.plain += parts.plainRow[n];
    listing.colour += parts.colourRow[n];
  }
  // The total is kept without padding, because the caller hands it on as text; only the copy for
  // the footer is widened, "1520" getting seven blanks. If no conference is reached, the total is
  // "0" and the footer follows the header directly.
  listing.total = std::to_string(total);
  const Text totalField = TotalField(listing.total);
  listing.plain += parts.plainFooter.beforeTotal;
  listing.plain += totalField;
  listing.plain += parts.plainFooter.afterTotal;
  listing.colour += parts.colourFooter.beforeTotal;
  listing.colour += totalField;
  listing.colour += parts.colourFooter.afterTotal;
  return listing;
}

}  // namespace tally
