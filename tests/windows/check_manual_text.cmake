# Fails unless the manual in the Windows zip is text that Notepad shows
# whole: a UTF-8 byte-order mark first, CR LF line ends, and every
# character of the page outside ASCII there as itself, with no hyphen that
# the fonts of Windows 7 lack.
#   cmake -DZIP=<package.zip> -DFOLDER=<its top folder> -DSCRATCH=<dir>
#         -P check_manual_text.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS ${ZIP})
  message(FATAL_ERROR "${ZIP} is missing: cpack in the build directory makes it")
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${SCRATCH} PATTERNS ${FOLDER}/tallycnf.txt)
set(manual ${SCRATCH}/${FOLDER}/tallycnf.txt)
if(NOT EXISTS ${manual})
  message(FATAL_ERROR "${ZIP} holds no ${FOLDER}/tallycnf.txt")
endif()
file(READ ${manual} start HEX LIMIT 3)
file(READ ${manual} text)

set(problems "")
if(NOT start STREQUAL "efbbbf")
  list(APPEND problems "it does not start with the UTF-8 byte-order mark EF BB BF")
endif()
# Every LF has its CR. (Read as text, the file's CRs would not be seen:
# its bytes are counted in hexadecimal, a blank behind each.)
file(READ ${manual} bytes HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
string(REGEX MATCHALL "0a " line_feeds "${bytes}")
string(REGEX MATCHALL "0d 0a " line_ends "${bytes}")
list(LENGTH line_feeds feeds)
list(LENGTH line_ends ends)
if(NOT feeds EQUAL ends OR feeds EQUAL 0)
  list(APPEND problems "${feeds} LFs, ${ends} of them behind a CR")
endif()
# The characters that the page writes outside ASCII.
foreach(expected "Café" "É" "€" "☺" "⌂" "═" "─" "×" "•")
  string(FIND "${text}" "${expected}" at)
  if(at LESS 0)
    list(APPEND problems "\"${expected}\" is missing")
  endif()
endforeach()
string(FIND "${text}" "‐" hyphen)
if(hyphen GREATER_EQUAL 0)
  list(APPEND problems "it holds the hyphen U+2010")
endif()

if(problems)
  list(JOIN problems "; " said)
  message(FATAL_ERROR "${manual}: ${said}")
endif()
message(STATUS "${manual}: UTF-8 with its byte-order mark, CR LF, every character there")
