# Cross-building the Windows console program with the MinGW-w64 tool chain
# of the Debian packages (g++-mingw-w64-x86-64-posix: the POSIX thread model,
# whose C++ library has std::thread and std::mutex). The programs built are
# run under wine, which is how ctest runs the cross-built tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALLY_MINGW_TRIPLE x86_64-w64-mingw32)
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
