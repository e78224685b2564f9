# Cross-building the Windows console program with the MinGW-w64 tool chain
# of the Debian packages (g++-mingw-w64-x86-64-posix for 64-bit Windows,
# g++-mingw-w64-i686-posix for 32-bit Windows: the POSIX thread model, whose
# C++ library has std::thread and std::mutex). TALLY_WINDOWS_CPU chooses
# which. The programs built are run under wine, which is how ctest runs the
# cross-built tests.
set(TALLY_WINDOWS_CPU x86_64 CACHE STRING "The processor of the Windows build: x86_64 or i686")
set_property(CACHE TALLY_WINDOWS_CPU PROPERTY STRINGS x86_64 i686)
if(NOT TALLY_WINDOWS_CPU MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "TALLY_WINDOWS_CPU is x86_64 or i686, not '${TALLY_WINDOWS_CPU}'")
endif()
# The compiler checks of CMake build projects of their own, which read this
# file again: they get the same choice.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALLY_WINDOWS_CPU)

# The 32-bit tool chain's own processor (Pentium Pro, x87 arithmetic) is
# kept: Windows 7 runs on processors without SSE2, and the program's few
# steps with reals (a length divided by 16 or 128, rounding) are exact
# either way.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TALLY_WINDOWS_CPU})

set(TALLY_MINGW_TRIPLE ${TALLY_WINDOWS_CPU}-w64-mingw32)
set(CMAKE_C_COMPILER ${TALLY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALLY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TALLY_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALLY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TALLY_WINE wine)
if(TALLY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLY_WINE})
endif()

# -O2 rather than -O3 for Release: GCC 12 warns falsely (-Wrestrict) about
# std::string copies at -O3, and the warnings are errors in the test build.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the Release build")
