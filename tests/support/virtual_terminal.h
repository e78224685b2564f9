// A terminal emulator (libvterm) that takes the program's output bytes and
// shows them as cells, for comparing what the operator would see.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace tally::testing {

class VirtualTerminal {
 public:
  explicit VirtualTerminal(int rows = 25, int columns = 80);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes);
  // A terminal resized: what no longer fits is cut off.
  void Resize(int rows, int columns);

  // Rows and columns count from 1. The glyphs of columns first to last of
  // a row as UTF-8; an empty cell shows as a blank.
  std::string Text(int row, int first = 1, int last = 80) const;
  char32_t Glyph(int row, int column) const;
  // The indexed colour of the cell; -1 for the terminal's default colour.
  int Foreground(int row, int column) const;
  int Background(int row, int column) const;
  bool Blinking(int row, int column) const;
  int CursorRow() const;
  int CursorColumn() const;
  int Bells() const { return bells_; }

  // The whole screen, one line per row, for failure messages.
  std::string Dump() const;

 private:
  static int OnBell(void* user);

  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  int bells_ = 0;
};

}  // namespace tally::testing
