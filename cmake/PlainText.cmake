# Writes a text for Windows readers: the file as it is, or a manual page
# rendered as plain text by groff (no overstriking, no colours), with CR LF
# line ends.
#
#   cmake -DINPUT=<file> -DOUTPUT=<file> [-DGROFF=<groff>] -P cmake/PlainText.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${INPUT}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff could not render ${INPUT}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
