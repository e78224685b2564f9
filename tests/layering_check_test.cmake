# The layering check on small source trees: a sound tree passes, and each
# kind of wrong include or wrong declaration fails, naming the offender.
#   cmake -DCHECKER=<CheckLayering.cmake> -DSCRATCH=<dir> -P layering_check_test.cmake
cmake_minimum_required(VERSION 3.25)

# Four layers; every declared edge is used, and the system folder keeps
# its system headers to its sources and to a header only it includes.
set(base_files
  Layers.cmake [=[
set(TALLY_LAYERS failure text platform console)
set(TALLY_LAYER_USES_failure "")
set(TALLY_LAYER_USES_text failure)
set(TALLY_LAYER_USES_platform failure)
set(TALLY_LAYER_USES_console failure text platform)
set(TALLY_SYSTEM_LAYER platform)
set(TALLY_SYSTEM_DOORS cstdio csignal)
]=]
  src/failure/report.h [=[
#include <cstdint>
]=]
  src/text/words.h [=[
#include <string>

#include "failure/report.h"
]=]
  src/platform/terminal.h [=[
#include "failure/report.h"
]=]
  src/platform/held.h [=[
#include <signal.h>
]=]
  src/platform/terminal.cpp [=[
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include "platform/held.h"
]=]
  src/console/screen.h [=[
#include "failure/report.h"
#include "platform/terminal.h"
#include "text/words.h"
]=]
)

set(failures 0)

# Writes the base tree with the files given as path/content pairs added or
# replaced, runs the check on it and compares: "passes", or a text that
# the refusal must contain.
function(expect_check case_name expected)
  set(tree "${SCRATCH}/${case_name}")
  file(REMOVE_RECURSE "${tree}")
  set(files ${base_files} ${ARGN})
  list(LENGTH files count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET files ${i} path)
    list(GET files ${j} content)
    file(WRITE "${tree}/${path}" "${content}")
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLAYERS_FILE=${tree}/Layers.cmake -P ${CHECKER}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "passes")
    if(NOT status EQUAL 0)
      message("${case_name}: refused a sound tree:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${output}" "${expected}" at)
    if(status EQUAL 0 OR at LESS 0)
      message("${case_name}: expected a refusal naming\n  ${expected}\ngot status ${status}:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

expect_check(sound passes)

expect_check(include_points_up
  [=[src/failure/report.h: #include "text/words.h" points up: text is above failure]=]
  src/failure/report.h [=[#include "text/words.h"
]=])

expect_check(edge_not_declared
  [=[src/platform/terminal.cpp: #include "text/words.h": platform does not declare that it uses text]=]
  src/platform/terminal.cpp [=[#include "platform/terminal.h"
#include "text/words.h"
]=])

expect_check(declared_edge_unused
  [=[console is declared to use text, but includes nothing of it]=]
  src/console/screen.h [=[#include "failure/report.h"
#include "platform/terminal.h"
]=])

expect_check(declared_edge_points_up
  [=[text is declared to use console, which is not below it]=]
  src/text/more.h [=[#include "console/screen.h"
]=]
  Layers.cmake [=[
set(TALLY_LAYERS failure text platform console)
set(TALLY_LAYER_USES_text failure console)
set(TALLY_LAYER_USES_platform failure)
set(TALLY_LAYER_USES_console failure text platform)
set(TALLY_SYSTEM_LAYER platform)
]=])

expect_check(system_header_outside_the_platform
  [=[src/console/screen.cpp: #include <unistd.h>: system headers belong in src/platform]=]
  src/console/screen.cpp [=[#include <unistd.h>
]=])

expect_check(system_door_outside_the_platform
  [=[src/text/words.cpp: #include <cstdio>: system headers belong in src/platform]=]
  src/text/words.cpp [=[#include <cstdio>
]=])

expect_check(system_header_through_a_platform_header
  [=[src/platform/terminal.h: #include <termios.h>: reaches past src/platform, since src/console/screen.h includes this header]=]
  src/platform/terminal.h [=[#include <termios.h>

#include "failure/report.h"
]=])

expect_check(system_header_two_platform_headers_down
  [=[src/platform/held.h: #include <signal.h>: reaches past src/platform, since src/console/screen.h includes this header]=]
  src/platform/terminal.h [=[#include "failure/report.h"
#include "platform/held.h"
]=])

expect_check(folder_that_is_no_layer
  [=[src/extra is no layer]=]
  src/extra/tool.h [=[#include "failure/report.h"
]=])

expect_check(include_without_a_folder
  [=[src/console/screen.cpp: #include "screen.h" names no folder]=]
  src/console/screen.cpp [=[#include "screen.h"
]=])

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the layering check failed")
endif()
