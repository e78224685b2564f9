# The Debian package: the program and its manual page, built by `cpack` in
# the build directory from the install rules of the top CMakeLists.txt.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallycnf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TALLYCONF maintainers <tallycnf@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "message-conference listings for a bulletin board")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tallycnf reads a bulletin board's conference file sfmconf.dat and the
lengths of its message index files, and writes for every configured
security level a pair of display files, mglstNNN.bbs (code page 437 box
characters) and mglstNNN.clr (the same with ANSI colours), listing the
conferences that level may enter with their message counts and a total.
`tallycnf INSTALL` asks for the settings and saves them as TALLYCNF.CFG.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The library dependencies are read off the binary when dpkg-shlibdeps
# (package dpkg-dev) is there; otherwise they are named by hand.
find_program(TALLY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TALLY_DEBIAN_ARCH)
  # A cross build (cmake/linux-cross-toolchain.cmake) packs for its target,
  # whose libraries dpkg-shlibdeps does not know. The program needs only
  # libraries of the C library's package (the C++ runtime is linked in;
  # scripts/build-linux checks it), whose cross package for the target
  # names the dependency as dpkg-shlibdeps would, less the architecture.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TALLY_DEBIAN_ARCH})
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  execute_process(COMMAND dpkg-query --control-show libc6-${TALLY_DEBIAN_ARCH}-cross shlibs
                  OUTPUT_VARIABLE shlibs ERROR_QUIET)
  if(shlibs MATCHES "(^|\n)libc 6 libc6:[a-z0-9]+ \\(([^)]*)\\)")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (${CMAKE_MATCH_2})")
  endif()
elseif(TALLY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")  # the C++ runtime is linked in
endif()

include(CPack)
