# SPDX-License-Identifier: MIT
# Install rules for host authors. Linux: libbmp.so and libbmpplatform.so,
# the public header and the stand-in's header, a CMake package
# (find_package(bmp) gives bmp::bmp, which brings bmp::bmpplatform along),
# a pkg-config file bmp.pc, and the sample host. Windows: bmp.dll with its
# import library, the headers, the same CMake package, the sample host.
# platform_faults.h is test-only and is not installed. Both: the host
# protocol page, the changelog and the licence. cmake/package.cmake makes
# the packages from these rules.

# 32-bit libraries go where Debian keeps them beside 64-bit ones
# (lib/i386-linux-gnu), under any prefix; plain "lib" would mix them with
# the machine's own.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE
   AND (NOT DEFINED CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib/<multiarch>)" FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BMP_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/bmp)

install(TARGETS bmp bmpplatform EXPORT bmpTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/bmp.h ${PROJECT_SOURCE_DIR}/platform/bmpplatform.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT bmpTargets NAMESPACE bmp:: DESTINATION ${BMP_INSTALL_CMAKEDIR})

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/bmpConfig.cmake CONTENT [=[
# bmp: the BMP image filter module (32-bit). Targets: bmp::bmp (the module,
# with include/ for bmp.h) and bmp::bmpplatform (the platform layer).
include("${CMAKE_CURRENT_LIST_DIR}/bmpTargets.cmake")
]=] @ONLY)
# The version file also refuses a consumer whose pointers are not 32-bit.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/bmpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/bmpConfig.cmake
  ${PROJECT_BINARY_DIR}/package/bmpConfigVersion.cmake DESTINATION ${BMP_INSTALL_CMAKEDIR})

if(NOT WIN32)
  # bmp.pc finds its prefix from its own place, so the tree can be moved
  # (cmake --install --prefix anywhere).
  set(BMP_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH BMP_PC_TO_PREFIX /root/${BMP_PC_DIR} /root)
  string(REGEX REPLACE "/$" "" BMP_PC_TO_PREFIX "${BMP_PC_TO_PREFIX}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/bmp.pc CONTENT [=[
prefix=${pcfiledir}/@BMP_PC_TO_PREFIX@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: bmp
Description: BMP image filter module (32-bit) over its platform layer
Version: @PROJECT_VERSION@
Cflags: -m32 -I${includedir}
Libs: -m32 -L${libdir} -lbmp -lbmpplatform
]=] @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/bmp.pc DESTINATION ${BMP_PC_DIR})
endif()

if(NOT WIN32)
  file(RELATIVE_PATH BMP_BIN_TO_LIB /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(bmphost PROPERTIES INSTALL_RPATH "$ORIGIN/${BMP_BIN_TO_LIB}")
endif()
install(TARGETS bmphost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Who maintains the packages: a role address of the project, not a person
# (the Maintainer of the .deb, the signature of its changelog entries).
set(BMP_PACKAGE_MAINTAINER "bmp maintainers <maintainers@bmp.invalid>")

# The documents. Linux: /usr/share/doc/bmp, with the licence as the
# copyright file a Debian package carries, and CHANGELOG.md beside the
# Debian changelog made from it at build time (changelog.gz,
# cmake/debian-changelog.sh); bmphost's manual page in share/man/man1.
# Windows: the licence and the changelog at the
# top, the page in docs/, the .def beside the import library.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/host/bmp.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/host-protocol.md DESTINATION docs)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)
else()
  set(BMP_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/bmp)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${BMP_INSTALL_DOCDIR} RENAME copyright)
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/docs/host-protocol.md
    DESTINATION ${BMP_INSTALL_DOCDIR})
  set(BMP_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/package/changelog.gz)
  add_custom_command(OUTPUT ${BMP_DEBIAN_CHANGELOG}
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md
      ${PROJECT_VERSION} ${BMP_PACKAGE_MAINTAINER} ${BMP_DEBIAN_CHANGELOG}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.sh
    COMMENT "Debian changelog from CHANGELOG.md" VERBATIM)
  # bmphost's manual page, compressed as Debian keeps manual pages.
  set(BMP_MANUAL_PAGE ${PROJECT_BINARY_DIR}/package/bmphost.1.gz)
  add_custom_command(OUTPUT ${BMP_MANUAL_PAGE}
    COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" gzip ${PROJECT_SOURCE_DIR}/tools/bmphost/bmphost.1 ${BMP_MANUAL_PAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/bmphost/bmphost.1
    COMMENT "bmphost.1.gz" VERBATIM)
  add_custom_target(bmp_linux_documents ALL DEPENDS ${BMP_DEBIAN_CHANGELOG} ${BMP_MANUAL_PAGE})
  install(FILES ${BMP_DEBIAN_CHANGELOG} DESTINATION ${BMP_INSTALL_DOCDIR})
  install(FILES ${BMP_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)

# ---- tests of the installed tree -------------------------------------------
if(BMP_TESTS)
  if(WIN32)
    set(BMP_INSTALL_KIND windows)
  else()
    set(BMP_INSTALL_KIND linux)
  endif()
  add_test(NAME install.consumer
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh ${BMP_INSTALL_KIND}
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_C_COMPILER}
      $<IF:$<BOOL:${BMP_SANITIZE}>,sanitize,plain>
      ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_INCLUDEDIR})
  set_tests_properties(install.consumer PROPERTIES TIMEOUT 300)
  # The package cpack makes, unpacked and used (tests/install/package_test.sh).
  add_test(NAME install.packages
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/package_test.sh ${BMP_INSTALL_KIND}
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_C_COMPILER}
      $<IF:$<BOOL:${BMP_SANITIZE}>,sanitize,plain> "${CMAKE_BUILD_TYPE}")
  set_tests_properties(install.packages PROPERTIES TIMEOUT 300)
  # The protocol page shows the minimal host; the file the test compiles is
  # the one the page shows.
  add_test(NAME install.docs_minimal_host
    COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/docs/host-protocol.md
      -DSOURCE=${PROJECT_SOURCE_DIR}/docs/minimal_host.c -P ${PROJECT_SOURCE_DIR}/tests/install/docs_sync.cmake)
endif()
