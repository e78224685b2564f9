// The console's connection to the terminal that shows the screen and
// gives the keys.
#pragma once

#include <string>

#include "console/cell_renderer.h"
#include "console/key_decoder.h"
#include "console/terminal_renderer.h"
#include "console/terminal_session.h"
#include "platform/terminal.h"

namespace tally {

struct TerminalLink {
  TerminalSession session;    // the terminal the screen is shown on
  bool screenPaused = false;  // the terminal shrank below the screen: nothing
                              // is drawn until it has room again
  TerminalSize size;          // as last asked; 0 x 0 when not known
  GlyphEncoding encoding = GlyphEncoding::Utf8;
  FrontFrame front;     // what a terminal that takes bytes shows
  CellFront cellFront;  // what a cell screen shows

  int inputFd = -1;                // where keys or lines come from, or -1
  bool keyboard = false;           // inputFd is a terminal, read in raw mode
  KeyDecoder keys;                 // bytes of keys not yet complete
  bool characterSetKnown = false;  // keys.cp437Input and encoding follow the
                                   // locale (read only once it matters)
  std::string scriptedInput;       // input taken in and not yet used: the lines
                                   // of a scripted console, or what was read
                                   // ahead from a redirected standard input
  int inputLinesTaken = 0;         // lines read from it so far
  std::string inputNotes;          // lines for standard error about that input,
                                   // held until the terminal is given back
};

}  // namespace tally
