# The folders of src, from the bottom of the house up, and for each the
# folders below it that it includes from. The build makes every folder a
# static library that links exactly these (CMakeLists.txt), and
# cmake/CheckLayering.cmake, run by every build, refuses an include that
# points up the stack, an edge that is not declared here or one declared
# here that no include uses.
set(TALLY_LAYERS failure text platform console settings scan listing app)

set(TALLY_LAYER_USES_failure "")
set(TALLY_LAYER_USES_text failure)
# The Windows console gives typed characters to the key decoder as UTF-8.
set(TALLY_LAYER_USES_platform failure text)
set(TALLY_LAYER_USES_console failure text platform)
set(TALLY_LAYER_USES_settings failure text platform console)
set(TALLY_LAYER_USES_scan failure text platform console settings)
# The listing takes the conference table that the scan fills, and nothing
# else of it.
set(TALLY_LAYER_USES_listing failure text platform console settings scan)
# The driver makes each run's table of names (platform/name_table.h) and
# hands it to the stages; nothing else of the platform.
set(TALLY_LAYER_USES_app failure text platform console settings scan listing)

# The one folder that talks to the system: only it includes system headers
# (C and POSIX headers, anything with a dot or a slash in its name), and no
# header of it that other folders include may pull one in.
set(TALLY_SYSTEM_LAYER platform)
# Standard C++ headers that open the system to their user (files, streams,
# standard output, clocks, signals, the locale, threads): outside the system
# folder they count as system headers too.
set(TALLY_SYSTEM_DOORS cerrno chrono clocale csignal cstdio ctime filesystem fstream iostream
    thread)
