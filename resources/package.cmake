# Two Debian packages from one `cpack -G DEB` in the build folder: pelomar-convert, the converter
# with its manual page and the Slurm job array script, which needs only the C and C++
# run-times, and pelomar, the window, which carries its own copy of the converter. Each holds
# what `cmake --install` puts under /usr for its component, with the binaries stripped, its own
# library dependencies worked out by dpkg-shlibdeps, and the copyright file and change log that
# Debian asks for.
include(GNUInstallDirs)

# The Maintainer field: the project itself, reached where it takes reports. The issue tracker
# is an address on the web, so the mail address is a no-reply one on the tracker's host, which
# dpkg accepts and which points a reader to the right place.
string(REGEX MATCH "^[A-Za-z][A-Za-z0-9+.-]*://([^/:?#]+)" tracker_address "${PELOMAR_ISSUE_TRACKER}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "PELOMAR_ISSUE_TRACKER is no web address: ${PELOMAR_ISSUE_TRACKER}")
endif()
set(PELOMAR_PACKAGE_MAINTAINER "Pelomar <noreply@${CMAKE_MATCH_1}>")
set(PELOMAR_CHANGELOG ${CMAKE_BINARY_DIR}/package/changelog.Debian)
set(PELOMAR_COPYRIGHT ${CMAKE_BINARY_DIR}/package/copyright)
set(PELOMAR_LINTIAN_OVERRIDES_FOLDER ${CMAKE_CURRENT_LIST_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PELOMAR_CHANGELOG} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${PELOMAR_COPYRIGHT} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/finish_package.cmake.in
               ${CMAKE_BINARY_DIR}/package/finish_package.cmake @ONLY)

if(UNIX AND NOT APPLE)
  install(FILES ${PELOMAR_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelomar
          COMPONENT window)
  install(FILES ${PELOMAR_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelomar-convert
          COMPONENT converter)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelomar)
set(CPACK_PACKAGE_VENDOR Kelvarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/package/finish_package.cmake)
set(CPACK_COMPONENTS_ALL window converter)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# The package's own revision of this version, as a package of someone else's release would be.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELOMAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/kelvarin/pelomar)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME pelomar)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION graphics)
# Qt loads these as plugins or data, so dpkg-shlibdeps cannot see them: a sharp icon on scaled
# screens, a native window on Wayland, Qt's own texts (its dialogs) in the user's language, a
# font with Japanese characters, and the program that opens folders.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS
    "libqt6svg6, qt6-wayland, qt6-translations-l10n, fonts-noto-cjk | fonts-ipafont-gothic, xdg-utils")
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "pelomar-convert")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "batch converter from JPEG to PNG
Pelomar gathers JPEG pictures into a list (file dialog, whole folder trees,
drag and drop) and turns each into a PNG file with exactly the pixels that
libjpeg-turbo decodes, one converter per processor core.
.
The same converter as a command-line tool for scripts and clusters is in the
package pelomar-convert.")

set(CPACK_DEBIAN_CONVERTER_PACKAGE_NAME pelomar-convert)
set(CPACK_DEBIAN_CONVERTER_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_CONVERTER_PACKAGE_SUGGESTS "parallel, slurm-client")
set(CPACK_COMPONENT_CONVERTER_DESCRIPTION
    "command-line batch converter from JPEG to PNG
pelomar-convert turns JPEG files into PNG files with exactly the pixels that
libjpeg-turbo decodes, several at once, and reads each picture inside a
sandbox. It reads long lists of files, so find, GNU parallel and Slurm job
arrays can spread the work over many machines; a job array script is in
/usr/share/pelomar-convert. It needs no graphical libraries.
.
The window that gathers pictures into a list is in the package pelomar.")
include(CPack)
