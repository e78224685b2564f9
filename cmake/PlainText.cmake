# Writes a text for Windows readers: the file as it is, or a manual page
# rendered as plain text by groff (no overstriking, no colours), with CR LF
# line ends. The manual page comes as UTF-8 behind a byte-order mark, by
# which Notepad (Windows 7 and later) knows it, so that its accented
# letters, box characters and symbols all show.
#
#   cmake -DINPUT=<file> -DOUTPUT=<file> [-DGROFF=<groff>] -P cmake/PlainText.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED GROFF)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${INPUT}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff could not render ${INPUT}")
  endif()
  # groff breaks words at line ends with the hyphen U+2010, which the fonts
  # of Windows 7's Notepad (Lucida Console, Consolas) lack: a plain hyphen.
  string(ASCII 226 128 144 hyphen)
  string(REPLACE "${hyphen}" "-" text "${text}")
  string(ASCII 239 187 191 byte_order_mark)
  string(PREPEND text "${byte_order_mark}")
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
