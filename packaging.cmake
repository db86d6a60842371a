# What `cmake --install` puts under its prefix, and the Debian package that
# `cpack -G DEB` makes of the same: the program, its manual page, gzipped as
# Debian keeps them, and the licence.
include(GNUInstallDirs)

install(TARGETS tavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# -n leaves the name and the time out, so that the same page gives the same bytes.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(man_page ${CMAKE_BINARY_DIR}/man/tavrin.1.gz)
  add_custom_command(OUTPUT ${man_page}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/tavrin.1 ${CMAKE_BINARY_DIR}/man/tavrin.1
                     COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/man/tavrin.1
                     DEPENDS ${PROJECT_SOURCE_DIR}/tavrin.1
                     COMMENT "Compressing the manual page")
  add_custom_target(man_page ALL DEPENDS ${man_page})
else()
  set(man_page ${PROJECT_SOURCE_DIR}/tavrin.1)
endif()
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Tavrin authors")
set(CPACK_PACKAGE_CONTACT "the Tavrin authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The dependencies (libc, libstdc++ and, when built with it, libedit) come
# from the libraries the program is linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
