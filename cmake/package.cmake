# SPDX-License-Identifier: MIT
# The Windows package for host authors (cpack in a build tree; it lands in
# build/<preset>/packages/). The Linux packages are not CPack's: debian/
# builds them with dpkg-buildpackage and debhelper (tools/build-packages.sh),
# and a Linux build tree has no CPack configuration.
# Windows: a .zip with bmp.dll, its import library and .def, the headers,
# the CMake package, bmphost.exe, the host protocol page and the licence.
# The version is the project's, read from bmp.h. The test install.packages
# unpacks the zip and builds against it.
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
  return()
endif()
include(CPack)
