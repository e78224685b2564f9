/*
 * Feeds bytes to a libvterm terminal and reads its cells, colours and cursor back. The state lives
 * in libvterm, so a query after Feed sees the bytes already applied; only the size and the bell
 * count are kept here. Callers count rows and columns from 1 and libvterm from 0, so positions are
 * converted on the way in and out.
 */
#include "support/virtual_terminal.h"

#include <vterm.h>

#include <stdexcept>

#include "text/cp437.h"

namespace tally::testing {
namespace {

VTermScreenCell CellAt(VTermScreen* screen, int row, int column) {
  // Zeroed because libvterm leaves it untouched for a position off the screen; Glyph then reads it
  // as a blank.
  VTermScreenCell cell{};
  const VTermPos position{row - 1, column - 1};
  vterm_screen_get_cell(screen, position, &cell);
  return cell;
}

int ColourIndex(const VTermColor& colour, bool foreground) {
  // Default is a flag beside the colour's type, so it is tested before the type. An RGB colour
  // gives -2, which matches neither a palette index nor the default's -1.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  return colour.indexed.idx;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  if (vterm_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer to this table, so it must outlive every terminal. All instances
  // share it, and the user pointer tells OnBell whose count to raise.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.bell = &VirtualTerminal::OnBell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // The screen needs a reset before its first use; the 1 asks for a hard one, which also clears
  // it.
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
  vterm_free(vterm_);
}

int VirtualTerminal::OnBell(void* user) {
  ++static_cast<VirtualTerminal*>(user)->bells_;
  return 1;
}

void VirtualTerminal::Feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void VirtualTerminal::Resize(int rows, int columns) {
  vterm_set_size(vterm_, rows, columns);
  // Dump takes its bounds from these, so they must follow libvterm's size.
  rows_ = rows;
  columns_ = columns;
}

char32_t VirtualTerminal::Glyph(int row, int column) const {
  const VTermScreenCell cell = CellAt(screen_, row, column);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string VirtualTerminal::Text(int row, int first, int last) const {
  std::string text;
  for (int c = first; c <= last; ++c) AppendUtf8(text, Glyph(row, c));
  return text;
}

int VirtualTerminal::Foreground(int row, int column) const {
  return ColourIndex(CellAt(screen_, row, column).fg, true);
}

int VirtualTerminal::Background(int row, int column) const {
  return ColourIndex(CellAt(screen_, row, column).bg, false);
}

bool VirtualTerminal::Blinking(int row, int column) const {
  return CellAt(screen_, row, column).attrs.blink != 0;
}

int VirtualTerminal::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int VirtualTerminal::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

std::string VirtualTerminal::Dump() const {
  std::string dump;
  for (int r = 1; r <= rows_; ++r) {
    std::string line = Text(r, 1, columns_);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Row numbers are padded to two places to keep the text aligned: row 3 holding "ab" becomes "
    // 3|ab".
    dump += (r < 10 ? " " : "") + std::to_string(r) + "|" + line + "\n";
  }
  return dump;
}

}  // namespace tally::testing
