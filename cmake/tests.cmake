# GoogleTest from Debian's sources, built with this preset's compiler; one test
# program per folder of tests/ (tests/support is their shared library).
set(BMP_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${BMP_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

file(GLOB BMP_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(bmptestsupport STATIC ${BMP_SUPPORT_SOURCES})
target_include_directories(bmptestsupport PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include
  ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bmptestsupport PUBLIC bmpplatform GTest::gtest ${CMAKE_DL_LIBS})
target_compile_options(bmptestsupport PRIVATE ${BMP_WARNINGS})
target_compile_definitions(bmptestsupport PUBLIC
  BMP_MODULE_FILE="$<TARGET_FILE_NAME:bmp>"
  BMP_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# stb_image (Debian's libstb-dev) serves tests as an independent decoder. It
# is copied into the build tree because the mingw build does not search
# /usr/include; tests include it as <stb/stb_image.h>.
set(BMP_STB_IMAGE /usr/include/stb/stb_image.h CACHE FILEPATH "stb_image.h, the tests' oracle decoder")
if(EXISTS ${BMP_STB_IMAGE})
  configure_file(${BMP_STB_IMAGE} ${CMAKE_BINARY_DIR}/oracle-include/stb/stb_image.h COPYONLY)
  target_include_directories(bmptestsupport SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/oracle-include)
endif()

set(BMP_TEST_PROGRAMS "")
file(GLOB BMP_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${BMP_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "support" OR name STREQUAL "data")
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    continue()
  endif()
  set(target test_${name})
  add_executable(${target} ${sources} $<TARGET_OBJECTS:bmpcore>)
  target_link_libraries(${target} PRIVATE bmptestsupport bmpcore GTest::gtest_main)
  target_compile_options(${target} PRIVATE ${BMP_WARNINGS})
  target_link_options(${target} PRIVATE ${BMP_STATIC_RUNTIME})
  add_dependencies(${target} bmp)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Wine starts once per program, not once per case.
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." PROPERTIES TIMEOUT 300)
  endif()
  list(APPEND BMP_TEST_PROGRAMS ${target})
endforeach()

# The module exports exactly its seven names (nm on Linux, objdump on Windows).
if(WIN32)
  add_test(NAME exports.list COMMAND ${CMAKE_SOURCE_DIR}/tests/check_exports.sh windows
    $<TARGET_FILE:bmp> ${CMAKE_SOURCE_DIR}/host/bmp.def)
else()
  add_test(NAME exports.list COMMAND ${CMAKE_SOURCE_DIR}/tests/check_exports.sh linux
    $<TARGET_FILE:bmp> ${CMAKE_SOURCE_DIR}/host/bmp.def)
endif()
