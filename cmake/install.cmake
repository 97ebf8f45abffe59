# SPDX-License-Identifier: MIT
# Install rules for host authors. Linux: libbmp.so.1 and libbmpplatform.so.1
# (sonames of the major version) with their development links libbmp.so and
# libbmpplatform.so, the public header and the stand-in's header in
# include/bmp/ with links to them in include/ (where they were before), a
# CMake package (find_package(bmp) gives bmp::bmp, which brings
# bmp::bmpplatform along) with the i386 toolchain file for host projects, a
# pkg-config file bmp.pc, and the sample host. Windows: bmp.dll with its
# import library, the headers, the same CMake package, the sample host.
# platform_faults.h is test-only and is not installed. Both: the host
# protocol page, the changelog and the licence. The Debian packages
# (debian/) split what these rules install on Linux; cmake/package.cmake
# makes the Windows zip from them.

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
  DESTINATION ${BMP_INSTALL_HEADERDIR})
if(NOT WIN32)
  # include/bmp.h and include/bmpplatform.h as links into include/bmp/, so a
  # host that includes <bmp.h> with no flag of ours keeps building.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/package/include)
  foreach(header bmp.h bmpplatform.h)
    file(CREATE_LINK bmp/${header} ${PROJECT_BINARY_DIR}/package/include/${header} SYMBOLIC)
    install(FILES ${PROJECT_BINARY_DIR}/package/include/${header} DESTINATION include)
  endforeach()
endif()
install(EXPORT bmpTargets NAMESPACE bmp:: DESTINATION ${BMP_INSTALL_CMAKEDIR})

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/bmpConfig.cmake CONTENT [=[
# bmp: the BMP image filter module (32-bit). Targets: bmp::bmp (the module,
# with the folder of bmp.h) and bmp::bmpplatform (the platform layer).
include("${CMAKE_CURRENT_LIST_DIR}/bmpTargets.cmake")
]=] @ONLY)
# The version file also refuses a consumer whose pointers are not 32-bit.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/bmpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/bmpConfig.cmake
  ${PROJECT_BINARY_DIR}/package/bmpConfigVersion.cmake DESTINATION ${BMP_INSTALL_CMAKEDIR})
if(NOT WIN32)
  # The presets' toolchain, for a host project on a machine of another
  # architecture (amd64 with i386 enabled): with it, find_package(bmp) finds
  # this package in lib/i386-linux-gnu/cmake and takes the project as 32-bit.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/toolchain-linux-i386.cmake DESTINATION ${BMP_INSTALL_CMAKEDIR})
endif()

if(NOT WIN32)
  # bmp.pc finds its prefix from its own place, so the tree can be moved
  # (cmake --install --prefix anywhere); the Debian packages, whose place is
  # fixed, give the prefix itself (BMP_PC_RELOCATABLE=OFF: /usr), as
  # Debian's .pc files do.
  option(BMP_PC_RELOCATABLE "bmp.pc finds its prefix from its own place" ON)
  set(BMP_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(BMP_PC_RELOCATABLE)
    file(RELATIVE_PATH BMP_PC_TO_PREFIX /root/${BMP_PC_DIR} /root)
    string(REGEX REPLACE "/$" "" BMP_PC_TO_PREFIX "${BMP_PC_TO_PREFIX}")
    set(BMP_PC_PREFIX "\${pcfiledir}/${BMP_PC_TO_PREFIX}")
  else()
    set(BMP_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/bmp.pc CONTENT [=[
prefix=@BMP_PC_PREFIX@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/include

Name: bmp
Description: BMP image filter module (32-bit) over its platform layer
Version: @PROJECT_VERSION@
Cflags: -m32 -I${includedir}/bmp
Libs: -m32 -L${libdir} -lbmp -lbmpplatform
]=] @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/bmp.pc DESTINATION ${BMP_PC_DIR})
endif()

if(BMP_BMPHOST)
  if(NOT WIN32)
    file(RELATIVE_PATH BMP_BIN_TO_LIB /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(bmphost PROPERTIES INSTALL_RPATH "$ORIGIN/${BMP_BIN_TO_LIB}")
  endif()
  install(TARGETS bmphost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Who maintains the packages: a role address of the project, not a person,
# the Maintainer of debian/control (and so the signature of the Debian
# changelog's entries).
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/control BMP_PACKAGE_MAINTAINER REGEX "^Maintainer: ")
string(REGEX REPLACE "^Maintainer: +" "" BMP_PACKAGE_MAINTAINER "${BMP_PACKAGE_MAINTAINER}")
if(NOT BMP_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "debian/control names no Maintainer")
endif()

# The documents. Linux: share/doc/bmp, with the licence as its copyright
# file, CHANGELOG.md, the host protocol page and the minimal host in
# examples/; bmphost's manual page in share/man/man1. (The Debian packages
# take their documents from the tree, each into its own package's folder:
# debian/not-installed.) Windows: the licence and the changelog at the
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
  install(FILES ${PROJECT_SOURCE_DIR}/docs/minimal_host.c DESTINATION ${BMP_INSTALL_DOCDIR}/examples)
  if(BMP_BMPHOST)
    # bmphost's manual page, compressed as Debian keeps manual pages.
    set(BMP_MANUAL_PAGE ${PROJECT_BINARY_DIR}/package/bmphost.1.gz)
    add_custom_command(OUTPUT ${BMP_MANUAL_PAGE}
      COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" gzip ${PROJECT_SOURCE_DIR}/tools/bmphost/bmphost.1 ${BMP_MANUAL_PAGE}
      DEPENDS ${PROJECT_SOURCE_DIR}/tools/bmphost/bmphost.1
      COMMENT "bmphost.1.gz" VERBATIM)
    add_custom_target(bmp_linux_documents ALL DEPENDS ${BMP_MANUAL_PAGE})
    install(FILES ${BMP_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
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
  # The packages, made and used (tests/install/package_test.sh): on Linux
  # the Debian packages that tools/build-packages.sh builds from a clean
  # copy of the tree, on Windows the zip cpack makes of this tree.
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
