#include "console/terminal_renderer.h"

#include <algorithm>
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

// What the renderer weighs, counted in bytes sent (a cell drawn is about
// one byte).
// Up to three BS are shorter than ESC[nD; from four on they never are.
constexpr int kMostBackspaces = 3;
// A clear costs ESC[2J and a change of background besides the cells left.
constexpr int kClearOverhead = 8;
// A scroll costs ESC[1;24r and a move to row 24, then one LF per row.
constexpr int kScrollOverhead = 12;
// Fewer differences than half a row, the common case while a run draws,
// are drawn cell by cell without weighing the shortcuts, which reads the
// whole screen once for every possible scroll.
constexpr int kFewDifferences = kScreenColumns / 2;
// Writing again more cells than this to reach a cell costs more than the
// move it saves, which on the same row takes three to five bytes.
constexpr int kLongestGap = 4;

// Whether a cell's foreground needs setting: a blank shows none, so the
// foreground in force is kept for it.
enum class Foreground : std::uint8_t { Matters, Kept };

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

// Sets the attributes for a cell in foreground on background.
void AppendPen(std::string& out, FrontFrame& front, int foreground, int background,
               Foreground need) {
  const bool foregroundMatters = need == Foreground::Matters;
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
    if (fromColumn - column <= kMostBackspaces) {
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

// Ways to bring a much changed terminal near the model before the cells
// that still differ are drawn one by one, with their costs counted in
// cells left to draw (plus a few for the sequences themselves).
struct Shortcut {
  int cost = 0;
  int shift = 0;       // scroll the window up by this many rows
  bool clear = false;  // clear the whole terminal
  int background = 0;  // of the blanks the shortcut leaves
};

// Clearing leaves the most frequent blank of the model to be drawn free.
Shortcut ClearCost(const ScreenModel& model) {
  int blanks[8] = {};
  for (const Cell& cell : model.cells) {
    if (IsBlankGlyph(cell.glyph)) ++blanks[BackgroundOf(cell)];
  }
  Shortcut clear;
  clear.clear = true;
  for (int b = 1; b < 8; ++b) {
    if (blanks[b] > blanks[clear.background]) clear.background = b;
  }
  clear.cost = kScreenRows * kScreenColumns - blanks[clear.background] + kClearOverhead;
  return clear;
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

// Scrolling the window as the model's window scrolled keeps its rows.
Shortcut ScrollCost(const ScreenModel& model, const FrontFrame& front) {
  Shortcut best;
  best.cost = -1;
  best.background = BackgroundOf(model.at(kWindowBottom, kScreenColumns));
  const int lastRow = CountDifferences(model, front, kScreenRows, kScreenRows);
  for (int shift = 1; shift < kWindowBottom; ++shift) {
    const int cost = DifferencesAfterScroll(model, front, shift, best.background) + lastRow +
                     kScrollOverhead + shift;
    if (best.cost < 0 || cost < best.cost) {
      best.cost = cost;
      best.shift = shift;
    }
  }
  return best;
}

void ApplyClear(const Shortcut& clear, FrontFrame& front, std::string& out) {
  AppendPen(out, front, front.foreground >= 0 ? front.foreground : 7, clear.background,
            Foreground::Kept);
  out += "\x1b[2J";
  for (Cell& cell : front.cells) {
    cell = Cell{' ', static_cast<std::uint8_t>(front.foreground),
                static_cast<std::uint8_t>(clear.background)};
  }
}

void ApplyScroll(const Shortcut& scroll, FrontFrame& front, std::string& out) {
  if (!front.windowSet) {
    out += "\x1b[1;24r";  // also homes the cursor
    front.windowSet = true;
    front.row = 1;
    front.column = 1;
  }
  AppendPen(out, front, front.foreground >= 0 ? front.foreground : 7, scroll.background,
            Foreground::Kept);
  const int column = front.row != 0 && front.plainLineFeed ? front.column : 1;
  out += CursorMove(front, kWindowBottom, column);
  out += std::string(static_cast<std::size_t>(scroll.shift), '\n');
  front.row = kWindowBottom;
  front.column = front.plainLineFeed ? column : 1;
  const Cell blank{' ', static_cast<std::uint8_t>(front.foreground),
                   static_cast<std::uint8_t>(scroll.background)};
  for (int r = 1; r <= kWindowBottom; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      front.at(r, c) = r + scroll.shift <= kWindowBottom ? front.at(r + scroll.shift, c) : blank;
    }
  }
}

// When much of the terminal differs from the model, one clear or one
// scroll of the window may leave far less to draw.
void TakeShortcutWhenCheaper(const ScreenModel& model, FrontFrame& front, std::string& out) {
  const int plain = CountDifferences(model, front, 1, kScreenRows);
  if (plain <= kFewDifferences) return;
  const Shortcut clear = ClearCost(model);
  const Shortcut scroll = ScrollCost(model, front);
  if (clear.cost < plain && clear.cost <= scroll.cost) {
    ApplyClear(clear, front, out);
  } else if (scroll.cost < plain) {
    ApplyScroll(scroll, front, out);
  }
}

// The bytes that write the cells of a row from first up to column
// (exclusive) again, as they already look, in the attributes in force; -1
// when one of them needs other attributes.
int GapCost(const ScreenModel& model, const FrontFrame& front, int row, int first, int column,
            GlyphEncoding encoding) {
  if (front.foreground < 0 || front.background < 0) return -1;
  int cost = 0;
  for (int c = first; c < column; ++c) {
    const Cell& wanted = model.at(row, c);
    if (BackgroundOf(wanted) != front.background) return -1;
    if (!IsBlankGlyph(wanted.glyph) && wanted.foreground != front.foreground) return -1;
    cost += static_cast<int>(GlyphLength(wanted.glyph, encoding));
  }
  return cost;
}

void DrawCell(const ScreenModel& model, FrontFrame& front, int row, int column,
              GlyphEncoding encoding, std::string& out) {
  const Cell& wanted = model.at(row, column);
  const bool blank = IsBlankGlyph(wanted.glyph);
  AppendPen(out, front, wanted.foreground, BackgroundOf(wanted),
            blank ? Foreground::Kept : Foreground::Matters);
  AppendGlyph(out, wanted.glyph, encoding);
  front.at(row, column) = Cell{wanted.glyph, static_cast<std::uint8_t>(front.foreground),
                               static_cast<std::uint8_t>(front.background)};
  // With autowrap off the cursor stays in column 80 after writing there.
  if (column < kScreenColumns) front.column = column + 1;
}

// Takes the terminal's cursor to row, column: by a move, or by writing
// again the few cells before it that already look right, or by a move to
// one of those cells and writing the rest, whichever is shortest.
void ReachCell(const ScreenModel& model, FrontFrame& front, int row, int column,
               GlyphEncoding encoding, std::string& out) {
  if (front.row == row && front.column == column) return;
  std::string bestMove = CursorMove(front, row, column);
  int bestCost = static_cast<int>(bestMove.size());
  int bestStart = column;
  const bool onRowBefore = front.row == row && front.column < column;
  const int firstStart = onRowBefore ? front.column : std::max(1, column - kLongestGap);
  for (int start = firstStart; start < column; ++start) {
    const int gap = GapCost(model, front, row, start, column, encoding);
    if (gap < 0) continue;
    std::string move =
        onRowBefore && start == front.column ? std::string() : CursorMove(front, row, start);
    const int cost = static_cast<int>(move.size()) + gap;
    if (cost < bestCost) {
      bestCost = cost;
      bestStart = start;
      bestMove = std::move(move);
    }
  }
  out += bestMove;
  front.row = row;
  front.column = bestStart;
  for (int c = bestStart; c < column; ++c) DrawCell(model, front, row, c, encoding, out);
}

}  // namespace

void ForgetFrontFrame(FrontFrame& front) {
  const bool plainLineFeed = front.plainLineFeed;
  front = FrontFrame{};
  front.plainLineFeed = plainLineFeed;
  for (Cell& cell : front.cells) cell = kUnknownCell;
}

std::string RenderChanges(const ScreenModel& model, FrontFrame& front, GlyphEncoding encoding) {
  std::string out;
  TakeShortcutWhenCheaper(model, front, out);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (LooksSame(front.at(r, c), model.at(r, c))) continue;
      ReachCell(model, front, r, c, encoding, out);
      DrawCell(model, front, r, c, encoding, out);
    }
  }
  const int column = model.column > kScreenColumns ? kScreenColumns : model.column;
  ReachCell(model, front, model.row, column, encoding, out);
  return out;
}

}  // namespace tally
