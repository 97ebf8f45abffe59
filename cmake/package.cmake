# SPDX-License-Identifier: MIT
# Packages for host authors (cpack in a build tree; they land in
# build/<preset>/packages/). Linux: one .deb, Architecture i386, with the
# module and the stand-in in /usr/lib/i386-linux-gnu, bmphost in /usr/bin,
# the headers, the CMake package, bmp.pc and /usr/share/doc/bmp (copyright,
# changelog.gz, CHANGELOG.md, the host protocol page); Depends comes from
# what the binaries need (dpkg-shlibdeps over their NEEDED entries). The
# .deb is what lintian accepts without an error: binaries stripped, a
# Debian changelog, a role address as Maintainer, the ldconfig trigger.
# Windows: a .zip with bmp.dll, its import library and .def, the headers,
# the CMake package, bmphost.exe, the host protocol page and the licence.
# The version is the project's, read from bmp.h. The test install.packages
# unpacks each, runs lintian on the .deb and builds against it.
set(CPACK_PACKAGE_NAME bmp)
set(CPACK_PACKAGE_VENDOR "the bmp developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The summary is the .deb's first Description line (which must not start
# with the package's name); the description's lines are kept as written.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "32-bit filter module that reads and writes BMP images for hosts")
set(CPACK_PACKAGE_DESCRIPTION [=[
A module that a host application (an image editor or viewer) loads to
recognise, inspect, read and write BMP files through seven exported
functions, built for 32-bit Linux over its platform layer, a stand-in for
the Windows calls it makes. For host authors: the module, the platform
layer, their headers, a CMake package, a pkg-config file and the sample
host bmphost.]=])
set(CPACK_PACKAGE_CONTACT "${BMP_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME bmp-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BMP_PACKAGE_MAINTAINER}")
  set(CPACK_STRIP_FILES ON)
  # The libraries in the loader's folders have dpkg run ldconfig once after
  # the whole installation. (CPack also writes postinst and postrm scripts
  # that call ldconfig for them, and has no switch to leave them out; lintian
  # warns of those calls, see install.packages.)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/triggers CONTENT "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Depends from the NEEDED entries of the packaged binaries; the stand-in
  # that libbmp.so and bmphost need comes in the same package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${CMAKE_INSTALL_LIBDIR})
endif()
include(CPack)
