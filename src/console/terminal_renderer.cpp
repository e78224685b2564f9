#include "console/terminal_renderer.h"

#include <string_view>

#include "text/cp437.h"

namespace tally {
namespace {

// The ANSI colour of each PC colour 0-7: PC numbers blue as 1 and red as 4,
// ANSI the other way round.
constexpr int kAnsiColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A cell the terminal shows that nothing in the model can equal: its
// background is no colour.
constexpr Cell kUnknownCell{0, 0xFF, 0xFF};

bool IsBlankGlyph(std::uint8_t glyph) {
  return glyph == ' ' || glyph == 0;
}

int BackgroundOf(const Cell& cell) {
  return cell.background & 7;
}

// True when the terminal's cell already looks like the model's: the same
// glyph and background, and the same foreground unless the glyph is blank
// (a blank shows no foreground, blinking or not).
bool LooksSame(const Cell& shown, const Cell& wanted) {
  if (shown.background != BackgroundOf(wanted)) return false;
  if (IsBlankGlyph(wanted.glyph)) return IsBlankGlyph(shown.glyph);
  return shown.glyph == wanted.glyph && shown.foreground == wanted.foreground;
}

void AppendGlyph(std::string& out, std::uint8_t glyph, GlyphEncoding encoding) {
  if (IsBlankGlyph(glyph)) {
    out += ' ';
  } else if (encoding == GlyphEncoding::Cp437) {
    // The control bytes would act on the terminal instead of showing.
    out += (glyph < 0x20 || glyph == 0x7F) ? '?' : static_cast<char>(glyph);
  } else {
    AppendUtf8(out, Cp437ToUnicode(glyph));
  }
}

std::size_t GlyphLength(std::uint8_t glyph, GlyphEncoding encoding) {
  std::string bytes;
  AppendGlyph(bytes, glyph, encoding);
  return bytes.size();
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void AppendForegroundCode(std::string& out, int foreground) {
  AppendNumber(out, ((foreground & 8) != 0 ? 90 : 30) + kAnsiColourOf[foreground & 7]);
}

void AppendBackgroundCode(std::string& out, int background) {
  AppendNumber(out, 40 + kAnsiColourOf[background & 7]);
}

// Sets the attributes for a cell in foreground on background. For a blank
// only the background matters, and the foreground in force is kept.
void AppendPen(std::string& out, FrontFrame& front, int foreground, int background,
               bool foregroundMatters) {
  if (front.foreground < 0 || front.background < 0) {
    out += "\x1b[0;";
    AppendForegroundCode(out, foreground);
    out += ';';
    AppendBackgroundCode(out, background);
    if ((foreground & 16) != 0) out += ";5";
    out += 'm';
    front.foreground = foreground;
    front.background = background;
    return;
  }
  std::string codes;
  auto add = [&codes](auto append) {
    if (!codes.empty()) codes += ';';
    append();
  };
  if (foregroundMatters && (foreground & 15) != (front.foreground & 15)) {
    add([&] { AppendForegroundCode(codes, foreground); });
  }
  if (foregroundMatters && (foreground & 16) != (front.foreground & 16)) {
    add([&] { codes += (foreground & 16) != 0 ? "5" : "25"; });
  }
  if (background != front.background) add([&] { AppendBackgroundCode(codes, background); });
  if (codes.empty()) return;
  out += "\x1b[" + codes + 'm';
  if (foregroundMatters) front.foreground = foreground;
  front.background = background;
}

std::string ControlSequence(int n, char final) {
  std::string bytes = "\x1b[";
  if (n != 1) AppendNumber(bytes, n);
  bytes += final;
  return bytes;
}

std::string AbsoluteMove(int row, int column) {
  std::string bytes = "\x1b[";
  if (row != 1 || column != 1) AppendNumber(bytes, row);
  if (column != 1) {
    bytes += ';';
    AppendNumber(bytes, column);
  }
  bytes += 'H';
  return bytes;
}

void KeepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The shortest bytes that take the terminal's cursor to row, column.
std::string CursorMove(const FrontFrame& front, int row, int column) {
  std::string best = AbsoluteMove(row, column);
  if (front.row == 0) return best;  // where the cursor is is not known
  const int fromRow = front.row;
  const int fromColumn = front.column;

  // Vertical part: the column stays. LF moves down only when the output
  // is not processed, and never below row 24, where it would scroll.
  std::string vertical;
  if (row > fromRow) {
    vertical = ControlSequence(row - fromRow, 'B');
    if (front.plainLineFeed && row <= kWindowBottom) {
      KeepShorter(vertical, std::string(static_cast<std::size_t>(row - fromRow), '\n'));
    }
  } else if (row < fromRow) {
    vertical = ControlSequence(fromRow - row, 'A');
  }

  // Horizontal part, from fromColumn.
  std::string horizontal;
  if (column > fromColumn) {
    horizontal = ControlSequence(column - fromColumn, 'C');
  } else if (column < fromColumn) {
    horizontal = ControlSequence(fromColumn - column, 'D');
    if (fromColumn - column <= 3) {
      KeepShorter(horizontal, std::string(static_cast<std::size_t>(fromColumn - column), '\b'));
    }
  }
  if (column != fromColumn) {
    KeepShorter(horizontal, column == 1 ? "\r" : "\r" + ControlSequence(column - 1, 'C'));
  }
  KeepShorter(best, vertical + horizontal);
  // CR LF goes to column 1 of the next row whatever the output processing.
  if (column == 1 && row == fromRow + 1 && row <= kWindowBottom) KeepShorter(best, "\r\n");
  return best;
}

int CountDifferences(const ScreenModel& model, const FrontFrame& front, int firstRow, int lastRow) {
  int count = 0;
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (!LooksSame(front.at(r, c), model.at(r, c))) ++count;
    }
  }
  return count;
}

// When the model is mostly blank in one background while much of it
// differs from the terminal, one clear of the whole terminal is cheaper.
void ClearWhenCheaper(const ScreenModel& model, FrontFrame& front, std::string& out) {
  const int differences = CountDifferences(model, front, 1, kScreenRows);
  if (differences <= kScreenColumns) return;
  int blanks[8] = {};
  for (const Cell& cell : model.cells) {
    if (IsBlankGlyph(cell.glyph)) ++blanks[BackgroundOf(cell)];
  }
  int background = 0;
  for (int b = 1; b < 8; ++b) {
    if (blanks[b] > blanks[background]) background = b;
  }
  const int leftAfterClear = kScreenRows * kScreenColumns - blanks[background];
  if (leftAfterClear + 8 >= differences) return;
  AppendPen(out, front, front.foreground >= 0 ? front.foreground : 7, background, false);
  out += "\x1b[2J";
  for (Cell& cell : front.cells) {
    cell = Cell{' ', static_cast<std::uint8_t>(front.foreground),
                static_cast<std::uint8_t>(background)};
  }
}

// Differences in rows 1-24 when the terminal's window is scrolled up by
// shift rows, its new rows blank in background.
int DifferencesAfterScroll(const ScreenModel& model, const FrontFrame& front, int shift,
                           int background) {
  const Cell blank{' ', 7, static_cast<std::uint8_t>(background)};
  int count = 0;
  for (int r = 1; r <= kWindowBottom; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& shown = r + shift <= kWindowBottom ? front.at(r + shift, c) : blank;
      if (!LooksSame(shown, model.at(r, c))) ++count;
    }
  }
  return count;
}

// When the model's window has scrolled since the terminal was drawn,
// scrolling the terminal's window too saves redrawing its rows.
void ScrollWhenCheaper(const ScreenModel& model, FrontFrame& front, std::string& out) {
  const int unscrolled = CountDifferences(model, front, 1, kWindowBottom);
  if (unscrolled <= kScreenColumns / 2) return;
  const int background = BackgroundOf(model.at(kWindowBottom, kScreenColumns));
  int bestShift = 0;
  int bestCost = unscrolled;
  for (int shift = 1; shift < kWindowBottom; ++shift) {
    const int overhead = 12 + shift;  // window, move, one LF per row
    const int cost = DifferencesAfterScroll(model, front, shift, background) + overhead;
    if (cost < bestCost) {
      bestCost = cost;
      bestShift = shift;
    }
  }
  if (bestShift == 0) return;

  if (!front.windowSet) {
    out += "\x1b[1;24r";  // also homes the cursor
    front.windowSet = true;
    front.row = 1;
    front.column = 1;
  }
  AppendPen(out, front, front.foreground >= 0 ? front.foreground : 7, background, false);
  const int column = front.row != 0 && front.plainLineFeed ? front.column : 1;
  out += CursorMove(front, kWindowBottom, column);
  out += std::string(static_cast<std::size_t>(bestShift), '\n');
  front.row = kWindowBottom;
  front.column = front.plainLineFeed ? column : 1;
  for (int r = 1; r <= kWindowBottom; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      front.at(r, c) = r + bestShift <= kWindowBottom
                           ? front.at(r + bestShift, c)
                           : Cell{' ', static_cast<std::uint8_t>(front.foreground),
                                  static_cast<std::uint8_t>(background)};
    }
  }
}

// True when the cells from the cursor up to column (exclusive), which
// already look right, can be written again in the attributes in force; the
// cost in bytes is added to cost.
bool GapRewritable(const ScreenModel& model, const FrontFrame& front, int row, int column,
                   GlyphEncoding encoding, std::size_t& cost) {
  cost = 0;
  for (int c = front.column; c < column; ++c) {
    const Cell& wanted = model.at(row, c);
    if (BackgroundOf(wanted) != front.background) return false;
    if (!IsBlankGlyph(wanted.glyph) && wanted.foreground != front.foreground) return false;
    cost += GlyphLength(wanted.glyph, encoding);
  }
  return true;
}

void DrawCell(const ScreenModel& model, FrontFrame& front, int row, int column,
              GlyphEncoding encoding, std::string& out) {
  const Cell& wanted = model.at(row, column);
  const bool blank = IsBlankGlyph(wanted.glyph);
  AppendPen(out, front, wanted.foreground, BackgroundOf(wanted), !blank);
  AppendGlyph(out, wanted.glyph, encoding);
  front.at(row, column) = Cell{wanted.glyph, static_cast<std::uint8_t>(front.foreground),
                               static_cast<std::uint8_t>(front.background)};
  // With autowrap off the cursor stays in column 80 after writing there.
  if (column < kScreenColumns) front.column = column + 1;
}

void ReachCell(const ScreenModel& model, FrontFrame& front, int row, int column,
               GlyphEncoding encoding, std::string& out) {
  if (front.row == row && front.column == column) return;
  std::string move = CursorMove(front, row, column);
  std::size_t gapCost = 0;
  if (front.row == row && front.column < column && front.foreground >= 0 &&
      GapRewritable(model, front, row, column, encoding, gapCost) && gapCost <= move.size()) {
    for (int c = front.column; c < column; ++c) DrawCell(model, front, row, c, encoding, out);
    return;
  }
  out += move;
  front.row = row;
  front.column = column;
}

}  // namespace

std::string TakeOverSequence(FrontFrame& front) {
  const bool plainLineFeed = front.plainLineFeed;
  front = FrontFrame{};
  front.plainLineFeed = plainLineFeed;
  for (Cell& cell : front.cells) cell = kUnknownCell;
  // Autowrap off, and the scrolling region of a program before us undone.
  return "\x1b[?7l\x1b[r";
}

std::string RenderChanges(const ScreenModel& model, FrontFrame& front, GlyphEncoding encoding) {
  std::string out;
  ClearWhenCheaper(model, front, out);
  ScrollWhenCheaper(model, front, out);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (LooksSame(front.at(r, c), model.at(r, c))) continue;
      ReachCell(model, front, r, c, encoding, out);
      DrawCell(model, front, r, c, encoding, out);
    }
  }
  const int column = model.column > kScreenColumns ? kScreenColumns : model.column;
  if (front.row != model.row || front.column != column) {
    out += CursorMove(front, model.row, column);
    front.row = model.row;
    front.column = column;
  }
  return out;
}

}  // namespace tally
