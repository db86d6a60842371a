# What `cmake --install` puts under its prefix, and the Debian package that
# `cpack -G DEB` makes of the same: the program, its manual page and the
# changelog, gzipped as Debian keeps them, the licence, a sample saved game
# with a script to try the editor on, and the bash completion.
include(GNUInstallDirs)

install(TARGETS tavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The changelog's newest entry names the version being built, and whoever
# signed it is the package's maintainer.
file(STRINGS ${PROJECT_SOURCE_DIR}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^tavrin \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "changelog: the newest entry is not version ${PROJECT_VERSION}: ${newest}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/changelog signed REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- ([^<]+<[^>]+>)  .*$" "\\1" maintainer "${signed}")

# Each file as Debian keeps it, gzipped; -n leaves the name and the time out,
# so that the same text gives the same bytes. Without gzip, as it is.
#   tavrin_gzipped(<source> <installed name> <destination>)
find_program(GZIP_PROGRAM gzip)
function(tavrin_gzipped source name destination)
  if(NOT GZIP_PROGRAM)
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
    return()
  endif()
  set(plain ${CMAKE_BINARY_DIR}/gzipped/${name})
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
                     COMMAND ${GZIP_PROGRAM} -9nf ${plain}
                     DEPENDS ${source}
                     COMMENT "Compressing ${name}")
  add_custom_target(gzipped_${name} ALL DEPENDS ${plain}.gz)
  install(FILES ${plain}.gz DESTINATION ${destination})
endfunction()

tavrin_gzipped(${PROJECT_SOURCE_DIR}/tavrin.1 tavrin.1 ${CMAKE_INSTALL_MANDIR}/man1)
tavrin_gzipped(${PROJECT_SOURCE_DIR}/changelog changelog ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${CMAKE_BINARY_DIR}/sample.sav ${PROJECT_SOURCE_DIR}/tools/heal_party.tvr
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Where bash looks for the completion of a command by the command's name.
install(FILES ${PROJECT_SOURCE_DIR}/tools/tavrin.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tavrin)

set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Tavrin authors")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The extended description, below the summary; an empty line parts paragraphs.
set(CPACK_PACKAGE_DESCRIPTION [=[
Tavrin opens one Velmoor saved game, finds the party by its leader's first
name at any bit position, and lets you change the four members' stats and
raw bits from the keyboard or from a script. On QUIT it writes them back
and keeps the previous file as a backup; ABORT writes nothing.

A sample saved game and a script that heals the whole party are in
/usr/share/doc/tavrin/examples.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies come from the libraries the program is linked with
# (libc; the C++ runtime is linked in), and libedit, which the line editor
# loads when it opens, is named here since no link names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(LIBEDIT_FOUND)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libedit2")
endif()
include(CPack)
