# SPDX-License-Identifier: MIT
# What the Windows package holds beside the install rules both platforms
# share (included by cmake/install.cmake): bmp.lib, an import library for
# MSVC's linker, made by llvm-dlltool from host/bmp.def beside the GNU one
# that ld writes; bmp.dll.debug, the DLL's debug information; the minimal
# host; and docs/windows-package.md as the zip's README.md, with the build
# lines for mingw-w64 and MSVC. Test install.msvc_import_library links a
# host built for the MSVC ABI against bmp.lib with lld-link and runs it.

find_program(BMP_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(NOT BMP_LLVM_DLLTOOL)
  message(FATAL_ERROR "the import library for MSVC needs llvm-dlltool (Debian: llvm; tools/setup-debian.sh installs it)")
endif()
set(BMP_MSVC_IMPORT_LIBRARY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/bmp.lib)
add_custom_command(OUTPUT ${BMP_MSVC_IMPORT_LIBRARY}
  COMMAND ${BMP_LLVM_DLLTOOL} -m i386 -d ${PROJECT_SOURCE_DIR}/host/bmp.def -l ${BMP_MSVC_IMPORT_LIBRARY}
  DEPENDS ${PROJECT_SOURCE_DIR}/host/bmp.def
  COMMENT "bmp.lib, the import library for MSVC's linker, from host/bmp.def" VERBATIM)
add_custom_target(bmp_msvc_import_library ALL DEPENDS ${BMP_MSVC_IMPORT_LIBRARY})

install(FILES ${BMP_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES $<TARGET_FILE:bmp>.debug DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/minimal_host.c DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/windows-package.md DESTINATION . RENAME README.md)

if(BMP_TESTS)
  add_test(NAME install.msvc_import_library
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/msvc_link_test.sh ${BMP_MSVC_IMPORT_LIBRARY}
      $<TARGET_FILE:bmp> ${PROJECT_SOURCE_DIR}/host/bmp.def ${PROJECT_SOURCE_DIR})
  set_tests_properties(install.msvc_import_library PROPERTIES
    ENVIRONMENT WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix TIMEOUT 300)
endif()
