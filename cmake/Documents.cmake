# The manual page, the copyright, the changelog and the examples of a
# nightly run, installed by `cmake --install` and so packed by CPack. The manual page and the changelog are
# compressed as Debian installs them, with `gzip -9n`, which records neither
# a name nor a time, so the same sources give the same bytes. Where there is
# no gzip they are installed as they are.

find_program(TALLY_GZIP gzip)
set(TALLY_DOCUMENTS ${PROJECT_BINARY_DIR}/documents)

# The changelog's latest entry carries the project's version.
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)

# Sets result to the file to install for source under the name name: its
# compressed copy name.gz, or source itself.
function(tally_compressed_document source name result)
  if(NOT TALLY_GZIP)
    set(${result} ${source} PARENT_SCOPE)
    return()
  endif()
  set(compressed ${TALLY_DOCUMENTS}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${TALLY_DOCUMENTS}/${name}
    COMMAND ${TALLY_GZIP} -9nf ${TALLY_DOCUMENTS}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${result} ${compressed} PARENT_SCOPE)
endfunction()

tally_compressed_document(${PROJECT_SOURCE_DIR}/docs/tallycnf.1 tallycnf.1 TALLY_MANUAL_PAGE)
tally_compressed_document(${PROJECT_BINARY_DIR}/changelog changelog TALLY_CHANGELOG)
add_custom_target(tally_documents ALL DEPENDS ${TALLY_MANUAL_PAGE} ${TALLY_CHANGELOG})

install(FILES ${TALLY_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TALLY_CHANGELOG} cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The nightly run as a board sets it up: a crontab line, a systemd service
# and its timer.
install(FILES docs/examples/tallycnf.crontab docs/examples/tallycnf.service
              docs/examples/tallycnf.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
