# Checks every #include of the sources under src against the layers of
# cmake/Layers.cmake and fails, naming each offending include, when
#   - a folder includes from a folder above it, or from one below it that
#     it does not declare;
#   - a declared edge points up, or no include uses it;
#   - a folder of src is not a layer;
#   - a file outside the system folder includes a system header, or a
#     header of the system folder that other folders include pulls one in.
#
#   cmake -P cmake/CheckLayering.cmake
#   cmake -DSOURCE_DIR=<tree> -DLAYERS_FILE=<file> -P cmake/CheckLayering.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
if(NOT DEFINED LAYERS_FILE)
  set(LAYERS_FILE "${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")
endif()
include("${LAYERS_FILE}")

set(problem_count 0)
macro(refuse text)
  message("layering: ${text}")
  math(EXPR problem_count "${problem_count} + 1")
endmacro()

set(rank 0)
foreach(layer IN LISTS TALLY_LAYERS)
  set(rank_of_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

# True in the variable out when the include name is a system header.
function(is_system_header name out)
  if(name MATCHES "[./]" OR name IN_LIST TALLY_SYSTEM_DOORS)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The include lines of a file as the list "<kind>|<name>", kind < or ".
function(read_includes file out)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(includes "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      list(APPEND includes "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} "${includes}" PARENT_SCOPE)
endfunction()

# The declared edges point down the stack.
foreach(layer IN LISTS TALLY_LAYERS)
  foreach(used IN LISTS TALLY_LAYER_USES_${layer})
    if(NOT used IN_LIST TALLY_LAYERS)
      refuse("${layer} is declared to use ${used}, which is no layer")
    elseif(NOT rank_of_${used} LESS rank_of_${layer})
      refuse("${layer} is declared to use ${used}, which is not below it")
    endif()
  endforeach()
endforeach()

# Every folder of src is a layer, and every source is in a folder.
file(GLOB entries RELATIVE "${SOURCE_DIR}/src" LIST_DIRECTORIES true "${SOURCE_DIR}/src/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/src/${entry}")
    if(NOT entry IN_LIST TALLY_LAYERS)
      refuse("src/${entry} is no layer: add it to cmake/Layers.cmake")
    endif()
  else()
    refuse("src/${entry} is in no folder")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.hpp" "${SOURCE_DIR}/src/*.c"
     "${SOURCE_DIR}/src/*.cc" "${SOURCE_DIR}/src/*.cpp")
list(SORT sources)
set(system_headers_seen "")  # headers of the system layer that other folders include
foreach(source IN LISTS sources)
  if(NOT source MATCHES "^src/([^/]+)/")
    continue()
  endif()
  set(layer "${CMAKE_MATCH_1}")
  if(NOT layer IN_LIST TALLY_LAYERS)
    continue()  # refused above
  endif()
  read_includes("${SOURCE_DIR}/${source}" includes)
  foreach(include IN LISTS includes)
    string(SUBSTRING "${include}" 0 1 kind)
    string(SUBSTRING "${include}" 2 -1 name)
    if(kind STREQUAL "<")
      is_system_header("${name}" system)
      if(system AND NOT layer STREQUAL TALLY_SYSTEM_LAYER)
        refuse("${source}: #include <${name}>: system headers belong in src/${TALLY_SYSTEM_LAYER}")
      endif()
      continue()
    endif()
    if(NOT name MATCHES "^([^/]+)/")
      refuse("${source}: #include \"${name}\" names no folder")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    if(target STREQUAL layer)
      continue()
    endif()
    if(NOT target IN_LIST TALLY_LAYERS)
      refuse("${source}: #include \"${name}\": ${target} is no layer")
    elseif(rank_of_${target} GREATER rank_of_${layer})
      refuse("${source}: #include \"${name}\" points up: ${target} is above ${layer}")
    elseif(NOT target IN_LIST TALLY_LAYER_USES_${layer})
      refuse("${source}: #include \"${name}\": ${layer} does not declare that it uses ${target}")
    else()
      set(edge_used_${layer}_${target} TRUE)
      if(target STREQUAL TALLY_SYSTEM_LAYER AND NOT name IN_LIST system_headers_seen)
        list(APPEND system_headers_seen "${name}")
        set(included_from_${name} "${source}")
      endif()
    endif()
  endforeach()
endforeach()

# No declared edge without an include that needs it.
foreach(layer IN LISTS TALLY_LAYERS)
  foreach(used IN LISTS TALLY_LAYER_USES_${layer})
    if(used IN_LIST TALLY_LAYERS AND NOT edge_used_${layer}_${used})
      refuse("${layer} is declared to use ${used}, but includes nothing of it")
    endif()
  endforeach()
endforeach()

# The headers of the system layer that other folders reach, directly or
# through each other, pull in no system header.
set(pending "${system_headers_seen}")
set(visited "")
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST visited OR NOT EXISTS "${SOURCE_DIR}/src/${header}")
    continue()
  endif()
  list(APPEND visited "${header}")
  read_includes("${SOURCE_DIR}/src/${header}" includes)
  foreach(include IN LISTS includes)
    string(SUBSTRING "${include}" 0 1 kind)
    string(SUBSTRING "${include}" 2 -1 name)
    if(kind STREQUAL "<")
      is_system_header("${name}" system)
      if(system)
        set(from "${included_from_${header}}")
        refuse("src/${header}: #include <${name}>: reaches past src/${TALLY_SYSTEM_LAYER}, since ${from} includes this header")
      endif()
    elseif(name MATCHES "^${TALLY_SYSTEM_LAYER}/" AND NOT name IN_LIST visited)
      list(APPEND pending "${name}")
      if(NOT DEFINED included_from_${name})
        set(included_from_${name} "${included_from_${header}}")
      endif()
    endif()
  endforeach()
endwhile()

if(problem_count GREATER 0)
  message(FATAL_ERROR "layering: ${problem_count} problem(s) with the layers of ${LAYERS_FILE}")
endif()
