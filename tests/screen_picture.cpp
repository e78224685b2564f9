// Runs tallycnf under a pseudo-terminal of 80 x 25 in a directory and
// writes the screen it leaves at its end as an ANSI file of code page 437
// bytes, for an ANSI renderer to draw (scripts/draw-pictures):
//
//   screen_picture DIRECTORY OUTPUT [ARGUMENT...]
//
// Each row is placed by a cursor move, so that no line end can wrap; each
// cell's colours are given as a PC text screen takes them: bold for the
// bright foregrounds. A cell the terminal leaves in its default colours is
// light grey on black.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_screen.h"
#include "text/cp437.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

std::string ColourSequence(int foreground, int background) {
  if (foreground < 0) foreground = 7;
  if (background < 0) background = 0;
  std::string sequence = "\x1b[0;";
  if (foreground >= 8) sequence += "1;";
  sequence += "3" + std::to_string(foreground & 7) + ";4" + std::to_string(background & 7) + "m";
  return sequence;
}

// The code page 437 byte of the cell's glyph; a blank for an empty cell or
// a glyph the code page lacks.
char ByteOf(char32_t glyph) {
  if (glyph == 0) return ' ';
  const int byte = tally::UnicodeToCp437(glyph);
  return byte < 0 ? ' ' : static_cast<char>(byte);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIRECTORY OUTPUT [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> arguments(argv + 3, argv + argc);
  tally::testing::PtyProgram program(arguments, argv[1]);
  const int status = program.WaitForExit();
  if (status != 0) {
    std::fprintf(stderr, "%s: tallycnf ended with status %d\n", argv[0], status);
    return 1;
  }
  const tally::testing::VirtualTerminal& screen = program.screen();
  std::string ansi;
  std::string colours;
  for (int row = 1; row <= kRows; ++row) {
    ansi += "\x1b[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= kColumns; ++column) {
      const std::string cell =
          ColourSequence(screen.Foreground(row, column), screen.Background(row, column));
      if (cell != colours) ansi += colours = cell;
      ansi += ByteOf(screen.Glyph(row, column));
    }
  }
  ansi += "\x1b[0m";
  std::ofstream out(argv[2], std::ios::binary);
  out << ansi;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: %s could not be written\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
