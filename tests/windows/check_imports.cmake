# Fails when the program imports a function that is not in the list of the
# ones that Windows 7 has, and names each such function.
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<exe> -DALLOWED=<list> -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${failed}")
endif()
file(STRINGS ${ALLOWED} allowed REGEX "^[^#]")

# The import tables: a "DLL Name:" line, then one line per function with
# its address and hint.
string(REGEX REPLACE ".*The Import Tables" "" imports "${dump}")
string(REGEX REPLACE "\nPE File Base Relocations.*" "" imports "${imports}")
string(REPLACE ";" "," imports "${imports}")
string(REPLACE "\n" ";" lines "${imports}")
set(dll "")
set(found 0)
set(unknown "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    set(dll ${CMAKE_MATCH_1})
  elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)$")
    math(EXPR found "${found} + 1")
    if(NOT "${dll} ${CMAKE_MATCH_1}" IN_LIST allowed)
      list(APPEND unknown "${dll} ${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
if(found EQUAL 0)
  message(FATAL_ERROR "no imports found in the output of ${OBJDUMP} -p ${PROGRAM}")
endif()
if(unknown)
  list(JOIN unknown "\n  " shown)
  message(FATAL_ERROR "${PROGRAM} imports what ${ALLOWED} does not list:\n  ${shown}")
endif()
message(STATUS "${found} imports, all in the list of Windows 7's")
