# Draws the README's pictures again with this build (scripts/draw-pictures)
# and fails unless each comes out byte for byte as docs/pictures holds it.
# Where ansilove is not installed it says so, which marks the test skipped.
#   cmake -DSCRIPT=<draw-pictures> -DBUILD=<build dir> -DEXPECTED=<docs/pictures>
#         -DSCRATCH=<dir> -P pictures_test.cmake
cmake_minimum_required(VERSION 3.25)

find_program(ANSILOVE ansilove)
if(NOT ANSILOVE)
  message("skipped: ansilove is not installed, the pictures are not drawn again")
  return()
endif()
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${SCRIPT} ${SCRATCH} ${BUILD} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed: ${status}")
endif()
file(GLOB expected RELATIVE ${EXPECTED} ${EXPECTED}/*.png)
file(GLOB drawn RELATIVE ${SCRATCH} ${SCRATCH}/*.png)
if(NOT expected STREQUAL drawn)
  message(FATAL_ERROR "drawn: ${drawn}; in ${EXPECTED}: ${expected}")
endif()
foreach(picture IN LISTS expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${picture}
                          ${EXPECTED}/${picture} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${picture} is drawn otherwise than ${EXPECTED}/${picture} holds it: "
                        "scripts/draw-pictures draws it anew")
  endif()
endforeach()
