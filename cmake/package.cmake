# SPDX-License-Identifier: MIT
# Packages for host authors (cpack in a build tree; they land in
# build/<preset>/packages/). Linux: one .deb, Architecture i386, with the
# module and the stand-in in /usr/lib/i386-linux-gnu, bmphost in /usr/bin,
# the headers, the CMake package, bmp.pc and /usr/share/doc/bmp/copyright;
# Depends comes from what the binaries need (dpkg-shlibdeps over their
# NEEDED entries). Windows: a .zip with bmp.dll, its import library and
# .def, the headers, the CMake package, bmphost.exe, the host protocol page
# and the licence. The version is the project's, read from bmp.h. The test
# install.packages unpacks each and builds against it.
set(CPACK_PACKAGE_NAME bmp)
set(CPACK_PACKAGE_VENDOR "the bmp developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BMP image filter module (32-bit) for image hosts")
set(CPACK_PACKAGE_DESCRIPTION
  "A module that a host application loads to recognise, inspect, read and write BMP files through seven exported functions, with its platform layer, headers and a sample host.")
set(CPACK_PACKAGE_CONTACT "the bmp developers")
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
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the bmp developers")
  # Depends from the NEEDED entries of the packaged binaries; the stand-in
  # that libbmp.so and bmphost need comes in the same package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${CMAKE_INSTALL_LIBDIR})
endif()
include(CPack)
