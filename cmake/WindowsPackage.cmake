# The Windows package: a .zip, made by `cpack` in the build directory, that
# holds tallycnf.exe, and as plain text with CR LF line ends the README, the
# manual page, the notes on Windows and the licence, in a folder of the
# package's name. The name ends in win64 or win32, for the Windows the
# program is built for.

find_program(TALLY_GROFF groff REQUIRED)
set(TALLY_TEXTS ${PROJECT_BINARY_DIR}/texts)
add_custom_command(OUTPUT ${TALLY_TEXTS}/tallycnf.txt
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/docs/tallycnf.1
          -DOUTPUT=${TALLY_TEXTS}/tallycnf.txt -DGROFF=${TALLY_GROFF}
          -P ${PROJECT_SOURCE_DIR}/cmake/PlainText.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/tallycnf.1 ${PROJECT_SOURCE_DIR}/cmake/PlainText.cmake
  COMMENT "Rendering the manual page as text")
add_custom_command(OUTPUT ${TALLY_TEXTS}/README.txt
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/README.md
          -DOUTPUT=${TALLY_TEXTS}/README.txt -P ${PROJECT_SOURCE_DIR}/cmake/PlainText.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/PlainText.cmake
  COMMENT "Writing the README with CR LF line ends")
# Texts taken as they are, given CR LF line ends: source file, name in the zip.
set(TALLY_PLAIN_TEXTS docs/windows.md WINDOWS.txt LICENSE LICENSE.txt)
set(TALLY_PLAIN_OUTPUTS)
while(TALLY_PLAIN_TEXTS)
  list(POP_FRONT TALLY_PLAIN_TEXTS source name)
  add_custom_command(OUTPUT ${TALLY_TEXTS}/${name}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source}
            -DOUTPUT=${TALLY_TEXTS}/${name} -P ${PROJECT_SOURCE_DIR}/cmake/PlainText.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/PlainText.cmake
    COMMENT "Writing ${name} with CR LF line ends")
  list(APPEND TALLY_PLAIN_OUTPUTS ${TALLY_TEXTS}/${name})
endwhile()
add_custom_target(tally_texts ALL
  DEPENDS ${TALLY_TEXTS}/tallycnf.txt ${TALLY_TEXTS}/README.txt ${TALLY_PLAIN_OUTPUTS})

install(TARGETS tallycnf RUNTIME DESTINATION .)
install(FILES ${TALLY_TEXTS}/README.txt ${TALLY_TEXTS}/tallycnf.txt ${TALLY_PLAIN_OUTPUTS}
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tallycnf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TALLY_WINDOWS_EDITION win32)
else()
  set(TALLY_WINDOWS_EDITION win64)
endif()
# The zip's name, and the name of the folder in it.
set(TALLY_WINDOWS_PACKAGE tallycnf-${PROJECT_VERSION}-${TALLY_WINDOWS_EDITION})
set(CPACK_PACKAGE_FILE_NAME ${TALLY_WINDOWS_PACKAGE})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
