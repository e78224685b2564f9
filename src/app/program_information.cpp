/*
 * Builds the texts for --help and --version as whole strings, each ending in a line feed, and
 * leaves the writing to the caller, which prints them unchanged.
 */
#include "app/program_information.h"

// The build passes the project's version, so that it is set in one place.
#ifndef TALLYCNF_VERSION
#error "TALLYCNF_VERSION is defined by the build from the project's version"
#endif

namespace tally {

// The literals join into one at compile time, so a line without its own \n would run into the
// next. The file names, the switch and the variable's pattern are written out here by hand, so a
// change to them elsewhere does not reach this text.
Text UsageText() {
  return "Usage: tallycnf [-D]\n"
         "       tallycnf INSTALL\n"
         "       tallycnf --help | --version\n"
         "\n"
         "Writes the message-conference listings of a bulletin board. Start it in\n"
         "the board's directory.\n"
         "\n"
         "  tallycnf          listing run: reads TALLYCNF.CFG, the conference file\n"
         "                    sfmconf.dat and the lengths of the message index\n"
         "                    files sfmsgNN.idx in the message area, and writes\n"
         "                    mglstNNN.bbs and mglstNNN.clr for every security\n"
         "                    level into the display area\n"
         "  tallycnf -D       the same, and appends one line to the run log\n"
         "                    TALLYCNF.LOG\n"
         "  tallycnf INSTALL  asks for the message area, the display area and up\n"
         "                    to seven security levels, and saves them as\n"
         "                    TALLYCNF.CFG\n"
         "  --help            shows this text\n"
         "  --version         shows the name and version\n"
         "\n"
         "INSTALL and -D are taken in either letter case, alone on the command\n"
         "line; any other command line is a listing run without the log line.\n"
         "\n"
         "A drive letter in the stored paths names the root directory, unless\n"
         "TALLYCNF_DRIVE_<letter> names its directory, as for a board under a\n"
         "DOS emulator: TALLYCNF_DRIVE_C=/srv/bbs/drive_c.\n"
         "\n"
         "The manual: man tallycnf\n";
}

Text VersionText() {
  // The first operand has to be a Text: two string literals cannot be added with +.
  return Text("tallycnf ") + TALLYCNF_VERSION + "\n";
}

}  // namespace tally
