# A Debian package of the installed program: `cpack -G DEB` in the build folder. It holds what
# `cmake --install` puts under /usr, with the binaries stripped, the library dependencies
# worked out by dpkg-shlibdeps, and the copyright file and change log that Debian asks for.
include(GNUInstallDirs)

if(UNIX AND NOT APPLE)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelomar)
endif()

set(PELOMAR_PACKAGE_MAINTAINER "Kelvarin <${PELOMAR_SUPPORT_EMAIL}>")
set(PELOMAR_CHANGELOG ${CMAKE_BINARY_DIR}/package/changelog.Debian)
set(PELOMAR_LINTIAN_OVERRIDES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PELOMAR_CHANGELOG} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/finish_package.cmake.in
               ${CMAKE_BINARY_DIR}/package/finish_package.cmake @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelomar)
set(CPACK_PACKAGE_VENDOR Kelvarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/package/finish_package.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter from JPEG to PNG")
# CPack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pelomar gathers JPEG pictures into a list (file dialog, whole folder trees,
drag and drop) and turns each into a PNG file with exactly the pixels that
libjpeg-turbo decodes, one converter per processor core.
.
The package also holds pelomar-convert, the same converter as a command-line
tool, which reads each picture inside a sandbox.")
# The package's own revision of this version, as a package of someone else's release would be.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELOMAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/kelvarin/pelomar)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads these as plugins, so dpkg-shlibdeps cannot see them: a sharp icon on scaled screens,
# and a native window on a Wayland desktop. Nor can it see the data files the window reads: Qt's
# own texts (its dialogs) in the user's language, and a font with Japanese characters.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libqt6svg6, qt6-wayland, qt6-translations-l10n, fonts-noto-cjk | fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
