# Cross-building the program for another Linux system with the cross
# compilers of the Debian packages g++-<triplet>, the architecture given as
# TALLY_CROSS_ARCH by its Debian name:
#   arm64   64-bit ARM (aarch64-linux-gnu)
#   armhf   32-bit ARM with hardware floating point (arm-linux-gnueabihf)
#   i386    32-bit x86 (i686-linux-gnu)
#   s390x   64-bit IBM Z, big-endian (s390x-linux-gnu)
# The target's C library is the Debian package libc6-<arch>-cross, in
# /usr/<triplet>; scripts/test-linux-cross runs the programs built under
# qemu-user with it.
set(CMAKE_SYSTEM_NAME Linux)

# try_compile() projects read this file again: they get the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALLY_CROSS_ARCH)
if(NOT TALLY_CROSS_ARCH)
  message(FATAL_ERROR "set TALLY_CROSS_ARCH to arm64, armhf, i386 or s390x")
elseif(TALLY_CROSS_ARCH STREQUAL arm64)
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(TALLY_CROSS_TRIPLET aarch64-linux-gnu)
elseif(TALLY_CROSS_ARCH STREQUAL armhf)
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(TALLY_CROSS_TRIPLET arm-linux-gnueabihf)
elseif(TALLY_CROSS_ARCH STREQUAL i386)
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(TALLY_CROSS_TRIPLET i686-linux-gnu)
elseif(TALLY_CROSS_ARCH STREQUAL s390x)
  set(CMAKE_SYSTEM_PROCESSOR s390x)
  set(TALLY_CROSS_TRIPLET s390x-linux-gnu)
else()
  message(FATAL_ERROR "unknown TALLY_CROSS_ARCH ${TALLY_CROSS_ARCH}: arm64, armhf, i386 or s390x")
endif()
# The Debian architecture of the package made (cmake/Packaging.cmake).
set(TALLY_DEBIAN_ARCH ${TALLY_CROSS_ARCH})

set(CMAKE_C_COMPILER ${TALLY_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TALLY_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TALLY_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -O2 rather than -O3 for Release: GCC 12 warns falsely (-Wrestrict) about
# std::string copies at -O3, and the warnings are errors in these builds.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the Release build")
