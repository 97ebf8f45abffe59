# SPDX-License-Identifier: MIT
# GoogleTest from Debian's sources, built with this preset's compiler; one test
# program per folder of tests/ (tests/support is their shared library).
set(BMP_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${BMP_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

set(BMP_TESTS_DIR ${PROJECT_SOURCE_DIR}/tests)

add_library(bmptestsupport STATIC
  ${BMP_TESTS_DIR}/support/bmp_fixture.cpp
  ${BMP_TESTS_DIR}/support/channel_scale_reference.cpp
  ${BMP_TESTS_DIR}/support/codes.cpp
  ${BMP_TESTS_DIR}/support/file_record.cpp
  ${BMP_TESTS_DIR}/support/guarded_buffer.cpp
  ${BMP_TESTS_DIR}/support/hex_text.cpp
  ${BMP_TESTS_DIR}/support/host_image.cpp
  ${BMP_TESTS_DIR}/support/kind_references.cpp
  ${BMP_TESTS_DIR}/support/progress_log.cpp
  ${BMP_TESTS_DIR}/support/raw_block.cpp
  ${BMP_TESTS_DIR}/support/read_model.cpp
  ${BMP_TESTS_DIR}/support/rle_reference.cpp
  ${BMP_TESTS_DIR}/support/row_results.cpp
  ${BMP_TESTS_DIR}/support/sha256.cpp
  ${BMP_TESTS_DIR}/support/temp_files.cpp)
# The support code calls the platform; each program links the build of it
# that it needs (bmp_test_program below).
target_include_directories(bmptestsupport PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/platform ${BMP_TESTS_DIR})
target_link_libraries(bmptestsupport PUBLIC GTest::gtest ${CMAKE_DL_LIBS})
target_compile_options(bmptestsupport PRIVATE ${BMP_WARNINGS})
target_compile_definitions(bmptestsupport PUBLIC
  BMP_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# stb_image (Debian's libstb-dev) serves tests as an independent decoder. It
# is copied into the build tree because the mingw build does not search
# /usr/include; tests include it as <stb/stb_image.h>.
set(BMP_STB_IMAGE /usr/include/stb/stb_image.h CACHE FILEPATH "stb_image.h, the tests' oracle decoder")
if(NOT EXISTS ${BMP_STB_IMAGE})
  message(FATAL_ERROR "the tests need stb_image.h (Debian: libstb-dev; tools/setup-debian.sh installs it), "
    "or BMP_STB_IMAGE naming it")
endif()
configure_file(${BMP_STB_IMAGE} ${PROJECT_BINARY_DIR}/oracle-include/stb/stb_image.h COPYONLY)
target_include_directories(bmptestsupport SYSTEM PUBLIC ${PROJECT_BINARY_DIR}/oracle-include)

# loadedModule() (support/module_loader.h) in either kind of test program:
# the module loaded by name from the program's folder, over the stand-in as
# installed; or the module's exports linked into the program, over the
# stand-in's test build with its fault hooks.
add_library(bmptestloaded STATIC ${BMP_TESTS_DIR}/support/module_loader.cpp)
target_link_libraries(bmptestloaded PUBLIC bmptestsupport bmpplatform)
# BMP_MODULE_FILE: the name the build gave the module, the soname on Linux;
# the loader loads BMP_MODULE_NAME of bmp.h, as hosts do (test
# exports.Version.HostsLoadTheModuleByTheBuildsName holds the two together).
if(WIN32)
  target_compile_definitions(bmptestloaded PUBLIC BMP_MODULE_FILE="$<TARGET_FILE_NAME:bmp>")
else()
  target_compile_definitions(bmptestloaded PUBLIC BMP_MODULE_FILE="$<TARGET_SONAME_FILE_NAME:bmp>")
endif()
target_compile_options(bmptestloaded PRIVATE ${BMP_WARNINGS})
add_library(bmptestlinked STATIC ${BMP_TESTS_DIR}/support/linked_module.cpp)
target_link_libraries(bmptestlinked PUBLIC bmptestsupport bmpplatform_hooks)
target_compile_definitions(bmptestlinked PRIVATE BMP_BUILD)
target_compile_options(bmptestlinked PRIVATE ${BMP_WARNINGS})

# bmp_test_program(NAME LOADED|LINKED|LINKED_PLAIN source...): the test
# program test_NAME from the sources (relative to tests/). LOADED: a host's
# view, the module loaded by name over the installed stand-in. LINKED: the
# module's objects linked in (internal routines are reachable) over the
# stand-in's test build. LINKED_PLAIN: the same with the module's plain test
# build (bmpcpu_plain: no processor features, so every read takes the plain
# decoders and stores), compiled with BMP_TEST_PLAIN_BUILD. Its cases are
# CTest tests NAME.<suite>.<case> (one test per program under Wine).
set(BMP_TEST_PROGRAMS "")
function(bmp_test_program name kind)
  set(target test_${name})
  list(TRANSFORM ARGN PREPEND ${BMP_TESTS_DIR}/)
  # Misuse of the fixture writer fails the running test.
  add_executable(${target} ${ARGN} ${BMP_TESTS_DIR}/support/fixture_failures.cpp)
  if(kind STREQUAL "LOADED")
    target_link_libraries(${target} PRIVATE bmptestloaded GTest::gtest_main)
    add_dependencies(${target} bmp)
  elseif(kind STREQUAL "LINKED")
    target_link_libraries(${target} PRIVATE bmpcore bmpdecode bmpcpu bmptestlinked GTest::gtest_main)
  elseif(kind STREQUAL "LINKED_PLAIN")
    target_link_libraries(${target} PRIVATE bmpcore bmpdecode bmpcpu_plain bmptestlinked GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE BMP_TEST_PLAIN_BUILD)
  else()
    message(FATAL_ERROR "bmp_test_program(${name}): LOADED, LINKED or LINKED_PLAIN, not ${kind}")
  endif()
  target_compile_options(${target} PRIVATE ${BMP_WARNINGS})
  target_link_options(${target} PRIVATE ${BMP_STATIC_RUNTIME})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Wine starts once per program, not once per case.
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." PROPERTIES TIMEOUT 300)
  endif()
  set(BMP_TEST_PROGRAMS ${BMP_TEST_PROGRAMS} ${target} PARENT_SCOPE)
endfunction()

bmp_test_program(bmphost LOADED
  bmphost/bmphost_files.cpp
  bmphost/commands_test.cpp
  bmphost/files_test.cpp
  bmphost/host_process.cpp
  bmphost/killed_save_test.cpp
  bmphost/main_test.cpp
  bmphost/messages_test.cpp
  bmphost/progress_test.cpp
  support/child_process.cpp)
# The sample host's tests run bmphost as a child process, beside file_holder
# holding the files it is given; its words for the codes are held to the
# protocol page's table in the test program itself.
add_dependencies(test_bmphost bmphost file_holder)
target_sources(test_bmphost PRIVATE ${PROJECT_SOURCE_DIR}/tools/bmphost/messages.cpp)
target_include_directories(test_bmphost PRIVATE ${PROJECT_SOURCE_DIR}/tools/bmphost)

# The decoders' room (decode/): bytes into pixels, no file and no host.
bmp_test_program(decode LINKED
  decode/channel_scaling_test.cpp
  decode/huffman_1d_libtiff_test.cpp
  decode/huffman_1d_test.cpp
  decode/linear64_pixels_test.cpp
  decode/palette_expansion_test.cpp
  decode/rle24_decoder_test.cpp
  decode/rle_decoders_test.cpp)

bmp_test_program(exports LOADED
  exports/exports_test.cpp
  exports/version_test.cpp)
# The version the build read from bmp.h, for the test that checks the read.
set_property(SOURCE ${BMP_TESTS_DIR}/exports/version_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  BMP_BUILD_VERSION="${PROJECT_VERSION}")
if(WIN32)
  # The version resource, read as the system reads it (version.dll).
  target_link_libraries(test_exports PRIVATE version)
endif()

bmp_test_program(faults LINKED
  faults/allocation_faults_test.cpp
  faults/cancel_test.cpp
  faults/close_faults_test.cpp
  faults/memory_bound_test.cpp
  faults/read_faults_test.cpp
  faults/write_faults_test.cpp)

bmp_test_program(fileio LINKED
  fileio/file_ops_test.cpp
  fileio/handle_block_test.cpp)

bmp_test_program(support_tests LOADED
  support_tests/bmp_fixture_test.cpp
  support_tests/codes_test.cpp
  support_tests/file_record_test.cpp
  support_tests/guarded_buffer_test.cpp
  support_tests/host_image_test.cpp
  support_tests/module_loader_test.cpp
  support_tests/progress_log_test.cpp
  support_tests/sha256_test.cpp
  support_tests/temp_files_test.cpp)

# A host's ways with the module as it loads it: loaded and unloaded for
# every file, called again from inside a progress callback, and reading files
# that other handles and other processes hold (file_holder holds them, and
# bmphost reads them as a second process).
bmp_test_program(hosting LOADED
  hosting/load_unload_test.cpp
  hosting/reentry_test.cpp
  hosting/shared_reads_test.cpp
  support/child_process.cpp)
add_executable(file_holder ${BMP_TESTS_DIR}/hosting/file_holder.cpp)
target_link_libraries(file_holder PRIVATE bmpplatform)
target_compile_options(file_holder PRIVATE ${BMP_WARNINGS})
target_link_options(file_holder PRIVATE ${BMP_STATIC_RUNTIME})
add_dependencies(test_hosting file_holder bmphost)

bmp_test_program(host LINKED
  host/image_descriptor_test.cpp
  host/progress_relay_test.cpp)

bmp_test_program(memcheck LINKED
  memcheck/uninitialised_bytes_test.cpp)

bmp_test_program(platform LINKED
  platform/attributes_ids_test.cpp
  platform/create_file_test.cpp
  platform/fault_hooks_test.cpp
  platform/file_calls_test.cpp
  platform/global_memory_test.cpp
  platform/move_test.cpp
  platform/removal_test.cpp
  platform/share_modes_test.cpp)

bmp_test_program(raster LINKED
  raster/rectangle_fill_test.cpp
  raster/row_primitives_test.cpp)

bmp_test_program(reader LINKED
  common/cpu_features_test.cpp
  reader/bitmap_header_test.cpp
  reader/bitmap_queries_test.cpp
  reader/bmp_suite_test.cpp
  reader/file_kind_test.cpp
  reader/fuzz_regressions_test.cpp
  reader/last_kinds_test.cpp
  reader/palette_reader_test.cpp
  reader/pixel_reader_test.cpp
  reader/read_bitmap_test.cpp
  reader/read_kinds_test.cpp
  reader/row_kinds_test.cpp
  reader/row_loop_test.cpp
  reader/row_plan_test.cpp
  reader/stb_oracle_test.cpp)
# The BMP Suite's files are read where they lie in the source tree (under
# Wine through its drive of the root).
set_property(SOURCE ${BMP_TESTS_DIR}/reader/bmp_suite_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  BMP_SUITE_DIR="${BMP_TESTS_DIR}/data/bmpsuite")

# The read tables again, over the module's plain test build: the row loop,
# every file kind into every host depth, the last kinds and the BMP Suite,
# each row decoded and stored as on a processor without SSE2.
bmp_test_program(reader_plain LINKED_PLAIN
  common/cpu_features_test.cpp
  reader/bmp_suite_test.cpp
  reader/last_kinds_test.cpp
  reader/read_kinds_test.cpp
  reader/row_loop_test.cpp)

# libtiff (Debian's libtiff-dev:i386; tools/setup-debian.sh installs it) is
# the Huffman 1D decoder's independent oracle, found through the i386
# pkg-config (the host's one answers for the 64-bit package). It is an i386
# Linux library: the Windows build compiles the oracle's tests without it,
# and they report themselves skipped.
if(NOT WIN32)
  find_program(BMP_I386_PKG_CONFIG NAMES i686-linux-gnu-pkg-config i386-linux-gnu-pkg-config)
  set(tiff_rc 1)
  if(BMP_I386_PKG_CONFIG)
    execute_process(COMMAND ${BMP_I386_PKG_CONFIG} --cflags-only-I libtiff-4
      OUTPUT_VARIABLE tiff_includes RESULT_VARIABLE tiff_rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${BMP_I386_PKG_CONFIG} --libs libtiff-4
      OUTPUT_VARIABLE tiff_libs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT tiff_rc EQUAL 0)
    message(FATAL_ERROR "the tests need libtiff for i386 (Debian: libtiff-dev:i386; tools/setup-debian.sh installs it)")
  endif()
  separate_arguments(tiff_includes UNIX_COMMAND "${tiff_includes}")
  list(TRANSFORM tiff_includes REPLACE "^-I" "")
  separate_arguments(tiff_libs UNIX_COMMAND "${tiff_libs}")
  target_include_directories(test_decode SYSTEM PRIVATE ${tiff_includes})
  target_link_libraries(test_decode PRIVATE ${tiff_libs})
  set_property(SOURCE ${BMP_TESTS_DIR}/decode/huffman_1d_libtiff_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    BMP_HAVE_LIBTIFF=1)
endif()

# The oracles of the BMP Suite table (tests/data/bmpsuite/oracles.c):
# stb_image, gdk-pixbuf and SDL2 for i386 (tools/setup-debian.sh installs
# them), which make_expectations.py runs beside Pillow to write
# tests/reader/bmp_suite_table.inc. The test bmpsuite.table fails when the
# table in the tree is not what the script writes. Linux builds without the
# sanitizers only: the libraries are not built for them.
if(NOT WIN32 AND NOT BMP_SANITIZE AND BMP_I386_PKG_CONFIG)
  execute_process(COMMAND ${BMP_I386_PKG_CONFIG} --cflags sdl2 gdk-pixbuf-2.0
    OUTPUT_VARIABLE oracle_cflags RESULT_VARIABLE oracle_rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${BMP_I386_PKG_CONFIG} --libs sdl2 gdk-pixbuf-2.0
    OUTPUT_VARIABLE oracle_libs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(oracle_rc EQUAL 0 AND EXISTS ${BMP_STB_IMAGE})
    separate_arguments(oracle_cflags UNIX_COMMAND "${oracle_cflags}")
    separate_arguments(oracle_libs UNIX_COMMAND "${oracle_libs}")
    add_executable(bmpsuite_oracles ${BMP_TESTS_DIR}/data/bmpsuite/oracles.c)
    target_compile_options(bmpsuite_oracles PRIVATE ${oracle_cflags} ${BMP_WARNINGS})
    target_include_directories(bmpsuite_oracles SYSTEM PRIVATE ${PROJECT_BINARY_DIR}/oracle-include)
    target_link_libraries(bmpsuite_oracles PRIVATE ${oracle_libs} m)
    # Pillow is Debian's python3-pil, for the system's interpreter.
    set(BMP_PILLOW_PYTHON /usr/bin/python3 CACHE FILEPATH "a Python 3 with Pillow, for the BMP Suite table's check")
    execute_process(COMMAND ${BMP_PILLOW_PYTHON} -c "import PIL" RESULT_VARIABLE pillow_rc OUTPUT_QUIET ERROR_QUIET)
    if(pillow_rc EQUAL 0)
      add_test(NAME bmpsuite.table COMMAND ${BMP_PILLOW_PYTHON} ${BMP_TESTS_DIR}/data/bmpsuite/make_expectations.py
        --oracles $<TARGET_FILE:bmpsuite_oracles> --check)
    else()
      message(STATUS "no Pillow for ${BMP_PILLOW_PYTHON} (Debian: python3-pil): bmpsuite.table is not run")
    endif()
  else()
    message(STATUS "no SDL2 or gdk-pixbuf for i386: the BMP Suite's oracles are not built")
  endif()
endif()

bmp_test_program(soak LINKED
  soak/soak_test.cpp)

# The module as hosts load it: anything a call left behind lives in the
# loaded library.
bmp_test_program(threads LOADED
  threads/threads_test.cpp)

bmp_test_program(writer LINKED
  writer/bmp_writer_roundtrip_test.cpp
  writer/bmp_writer_test.cpp
  writer/safe_replace_test.cpp
  writer/write_bitmap_export_test.cpp)

# The module exports exactly its seven names (nm on Linux, objdump on Windows).
if(WIN32)
  add_test(NAME exports.list COMMAND ${BMP_TESTS_DIR}/check_exports.sh windows
    $<TARGET_FILE:bmp> ${PROJECT_SOURCE_DIR}/host/bmp.def)
else()
  add_test(NAME exports.list COMMAND ${BMP_TESTS_DIR}/check_exports.sh linux
    $<TARGET_FILE:bmp> ${PROJECT_SOURCE_DIR}/host/bmp.def)
  # The stand-in as installed exports the Windows calls it serves, and no
  # test hook.
  add_test(NAME exports.platform COMMAND ${BMP_TESTS_DIR}/check_exports.sh linux-list
    $<TARGET_FILE:bmpplatform> ${PROJECT_SOURCE_DIR}/platform/bmpplatform.exports)
endif()

# bmp.dll as it ships (tests/check_dll_release.sh): stripped, with its debug
# information in bmp.dll.debug beside it and named by its .gnu_debuglink, no
# folder of the source or build tree spelled in it (asserts, which spell
# their files, are off in every build type but Debug); and a version
# resource with bmp.h's version, its file name and LICENSE's lines.
if(WIN32)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(BMP_TREE_FOLDERS ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  endif()
  add_test(NAME dll.stripped COMMAND bash ${BMP_TESTS_DIR}/check_dll_release.sh stripped
    $<TARGET_FILE:bmp> $<TARGET_FILE:bmp>.debug ${BMP_TREE_FOLDERS})
  add_test(NAME dll.version_resource COMMAND bash ${BMP_TESTS_DIR}/check_dll_release.sh version
    $<TARGET_FILE:bmp> ${PROJECT_SOURCE_DIR}/include/bmp.h ${PROJECT_SOURCE_DIR}/LICENSE)
endif()

# bmp.h and bmpplatform.h in a host's translation unit
# (tests/headers/header_use.c), compiled with this preset's compilers at each
# language level bmp.h promises, C11 and C++11 and later, with a careful
# host's warnings as errors; one test for each level and kind of host. Linux:
# a host of the Windows names, one that defines BMP_NO_WINDOWS_TYPES and
# declares those names itself, and X11's headers before and after bmp's.
# Windows: <windows.h>'s names, with and without the macro.
set(BMP_HEADER_LEVELS c11 c17 c++11 c++14 c++17 c++20)
set(BMP_HEADER_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wundef -Werror)
if(WIN32)
  set(BMP_HEADER_HOSTS windows_names macro_on_windows)
else()
  set(BMP_HEADER_HOSTS windows_names own_names x11_first x11_after)
  find_path(BMP_X11_INCLUDE_DIR NAMES X11/Xlib.h X11/Xmd.h)
  if(NOT BMP_X11_INCLUDE_DIR OR NOT EXISTS ${BMP_X11_INCLUDE_DIR}/X11/Xmd.h)
    message(FATAL_ERROR "the header tests need X11's headers (Debian: libx11-dev:i386; tools/setup-debian.sh installs it)")
  endif()
endif()
separate_arguments(BMP_HEADER_C_FLAGS UNIX_COMMAND "${CMAKE_C_FLAGS}")
separate_arguments(BMP_HEADER_CXX_FLAGS UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/header-tests)
foreach(level ${BMP_HEADER_LEVELS})
  if(level MATCHES "^c\\+\\+")
    set(compile ${CMAKE_CXX_COMPILER} ${BMP_HEADER_CXX_FLAGS} -x c++)
  else()
    set(compile ${CMAKE_C_COMPILER} ${BMP_HEADER_C_FLAGS})
  endif()
  foreach(host ${BMP_HEADER_HOSTS})
    string(TOUPPER ${host} macro)
    add_test(NAME header.${level}.${host}
      COMMAND ${compile} -std=${level} ${BMP_HEADER_WARNINGS} -DHOST_${macro}
        -I${PROJECT_SOURCE_DIR}/include -I${PROJECT_SOURCE_DIR}/platform
        -c ${BMP_TESTS_DIR}/headers/header_use.c -o ${PROJECT_BINARY_DIR}/header-tests/${level}.${host}.o)
  endforeach()
endforeach()

# The built files are hardened (tests/check_hardening.sh): on Linux the
# module, both builds of the stand-in and the sample host have full RELRO
# and the stack protector, and the sample host the checked libc calls where
# _FORTIFY_SOURCE is on (see CMakeLists.txt); bmp.dll has DYNAMICBASE and
# NXCOMPAT and imports KERNEL32 and msvcrt alone.
if(WIN32)
  add_test(NAME hardening.dll COMMAND bash ${BMP_TESTS_DIR}/check_hardening.sh windows $<TARGET_FILE:bmp>)
else()
  add_test(NAME hardening.linux COMMAND bash ${BMP_TESTS_DIR}/check_hardening.sh linux
    $<TARGET_FILE:bmp> $<TARGET_FILE:bmpplatform> $<TARGET_FILE:bmpplatform_hooks> $<TARGET_FILE:bmphost>)
  if(NOT BMP_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    add_test(NAME hardening.fortified COMMAND bash ${BMP_TESTS_DIR}/check_hardening.sh fortified
      $<TARGET_FILE:bmphost>)
  endif()
endif()

# The sRGB table of 64-bit files is what its generator writes.
find_program(BMP_PYTHON3 python3)
if(BMP_PYTHON3)
  add_test(NAME tables.srgb COMMAND ${BMP_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/gen-srgb-table.py --check)
endif()

# The module keeps nothing between calls: no writable data in its object
# files, and (Windows) no TlsAlloc import in bmp.dll.
if(WIN32)
  add_test(NAME exports.no_state COMMAND ${BMP_TESTS_DIR}/check_no_state.sh windows
    "$<TARGET_OBJECTS:bmpcore>;$<TARGET_OBJECTS:bmpdecode>;$<TARGET_OBJECTS:bmpcpu>;$<TARGET_OBJECTS:bmpcpu_plain>" $<TARGET_FILE:bmp>)
else()
  add_test(NAME exports.no_state COMMAND ${BMP_TESTS_DIR}/check_no_state.sh linux
    "$<TARGET_OBJECTS:bmpcore>;$<TARGET_OBJECTS:bmpdecode>;$<TARGET_OBJECTS:bmpcpu>;$<TARGET_OBJECTS:bmpcpu_plain>")
endif()

# Every C and C++ source file in the tree is built: each is named in a list
# of cmake/ or fuzz/CMakeLists.txt (a file left out would never be compiled,
# nor its tests run).
add_test(NAME sources.listed COMMAND bash ${BMP_TESTS_DIR}/check_sources.sh ${PROJECT_SOURCE_DIR})

# The decoders' room (decode/) includes the standard headers, decode/,
# common/ and format/ only, directly and through every header it includes:
# no bmp.h, no platform header, nothing of reader/, fileio/ or host/.
add_test(NAME sources.rooms COMMAND bash ${BMP_TESTS_DIR}/check_rooms.sh ${PROJECT_SOURCE_DIR})
