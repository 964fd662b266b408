# The Debian package (`make package`, or cpack in the build folder): the install rules of the
# whole project, man pages and bash completion, with runtime dependencies worked out by
# dpkg-shlibdeps from the libraries the programs link.

# Man pages, compressed as Debian installs them.
foreach(page tabulon.1 tabulon-render.1)
  set(page_gz "${CMAKE_BINARY_DIR}/man/${page}.gz")
  add_custom_command(OUTPUT "${page_gz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND gzip -9nc "${CMAKE_SOURCE_DIR}/packaging/man/${page}" > "${page_gz}"
    DEPENDS "${CMAKE_SOURCE_DIR}/packaging/man/${page}")
  list(APPEND TABULON_MAN_PAGES "${page_gz}")
endforeach()
add_custom_target(tabulon_man_pages ALL DEPENDS ${TABULON_MAN_PAGES})
install(FILES ${TABULON_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES packaging/bash-completion/tabulon-render DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")

# /usr/share/doc/tabulon: the copyright file in the machine-readable format, with the licence text
# of the fonts as shipped beside them (each line indented, blank lines as " ."), and the changelog,
# compressed as Debian installs it (a package without a Debian revision keeps it as changelog.gz).
set(TABULON_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/tabulon")
file(READ "${CMAKE_SOURCE_DIR}/resources/fonts/OFL-Poppins.txt" TABULON_OFL_TEXT)
string(FIND "${TABULON_OFL_TEXT}" "SIL OPEN FONT LICENSE Version 1.1" ofl_start)
string(SUBSTRING "${TABULON_OFL_TEXT}" ${ofl_start} -1 TABULON_OFL_TEXT)
string(STRIP "${TABULON_OFL_TEXT}" TABULON_OFL_TEXT)
string(REGEX REPLACE "[ \t]+\n" "\n" TABULON_OFL_TEXT "${TABULON_OFL_TEXT}")
string(REPLACE "\n" "\n " TABULON_OFL_TEXT " ${TABULON_OFL_TEXT}")
string(REPLACE "\n \n" "\n .\n" TABULON_OFL_TEXT "${TABULON_OFL_TEXT}")
string(REPLACE "\n \n" "\n .\n" TABULON_OFL_TEXT "${TABULON_OFL_TEXT}")
configure_file(packaging/copyright.in "${CMAKE_BINARY_DIR}/packaging/copyright" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/copyright" DESTINATION "${TABULON_DOC_DIR}")

file(STRINGS packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tabulon \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}: ${changelog_top}")
endif()
set(changelog_gz "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${changelog_gz}"
  COMMAND gzip -9nc "${CMAKE_SOURCE_DIR}/packaging/changelog" > "${changelog_gz}"
  DEPENDS "${CMAKE_SOURCE_DIR}/packaging/changelog")
add_custom_target(tabulon_changelog ALL DEPENDS "${changelog_gz}")
install(FILES "${changelog_gz}" DESTINATION "${TABULON_DOC_DIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabulon)
set(CPACK_PACKAGE_VENDOR "${TABULON_RIGHTS_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${TABULON_RIGHTS_HOLDER} <${TABULON_CONTACT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lays photos out in a grid on printable pages")
set(CPACK_PACKAGE_DESCRIPTION
    "Tabulon arranges photos in a regular grid on printable pages, captions them with their file names and capture times, numbers the pages and exports them at 300 dpi as JPG, PNG, PDF or TIFF. tabulon-render does the same from the command line, split over many machines if need be.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tabulon_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TABULON_WEBPAGE_EN}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked, so dpkg-shlibdeps cannot see them: the Qt plug-ins the
# program's plug-in folder links to (platforms, image formats and the SVG icon engine).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qpdf, libtiff-tools")
set(CPACK_STRIP_FILES ON)
include(CPack)
