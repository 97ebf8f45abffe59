# SPDX-License-Identifier: MIT
# The fuzz targets in the regular builds, without libFuzzer: each target with
# fuzz/replay_main.cpp becomes a program that runs it over the seed corpus
# and the kept crash fixtures (CTest test fuzz_replay.<target>), so every
# finding stays fixed in all three presets, under ASan and under Wine too.
# make_seeds (the seed generator) is built here as well, over the fixture
# writer of tests/support. The libFuzzer build itself is fuzz/CMakeLists.txt,
# driven by fuzz/run-checks.sh; it is not part of these presets.
if(NOT BMP_FUZZ)
  return()
endif()

set(BMP_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)
# The targets hold the module against the tests' read model (with the
# references of the rarer kinds it decodes through, and the fixture writer's
# code lists under them).
add_library(bmpfuzzsupport STATIC ${BMP_FUZZ_DIR}/fuzz_support.cpp ${PROJECT_SOURCE_DIR}/tests/support/read_model.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/kind_references.cpp ${PROJECT_SOURCE_DIR}/tests/support/bmp_fixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/row_results.cpp)
target_include_directories(bmpfuzzsupport PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bmpfuzzsupport PUBLIC bmpplatform_hooks)
target_compile_options(bmpfuzzsupport PRIVATE ${BMP_WARNINGS})

foreach(name source IN ZIP_LISTS BMP_FUZZ_TARGETS BMP_FUZZ_TARGET_SOURCES)
  set(target fuzz_replay_${name})
  add_executable(${target} ${PROJECT_SOURCE_DIR}/${source} ${BMP_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(${target} PRIVATE bmpcore bmpdecode bmpcpu bmpfuzzsupport)
  target_compile_options(${target} PRIVATE ${BMP_WARNINGS})
  target_link_options(${target} PRIVATE ${BMP_STATIC_RUNTIME})
  # Every target has seeds; only some have kept crash fixtures.
  set(inputs ${BMP_FUZZ_DIR}/seeds/${name})
  if(IS_DIRECTORY ${BMP_FUZZ_DIR}/crashes/${name})
    list(APPEND inputs ${BMP_FUZZ_DIR}/crashes/${name})
  endif()
  add_test(NAME fuzz_replay.${name} COMMAND ${target} ${inputs})
  set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 600)
endforeach()
# The read target's seeds and crash fixtures again over the module's plain
# test build (bmpcpu_plain): every read decodes and stores its rows as on a
# processor without SSE2, held to the same read model.
add_executable(fuzz_replay_read_bitmap_plain ${BMP_FUZZ_DIR}/read_bitmap_fuzzer.cpp ${BMP_FUZZ_DIR}/replay_main.cpp)
target_link_libraries(fuzz_replay_read_bitmap_plain PRIVATE bmpcore bmpdecode bmpcpu_plain bmpfuzzsupport)
target_compile_options(fuzz_replay_read_bitmap_plain PRIVATE ${BMP_WARNINGS})
target_link_options(fuzz_replay_read_bitmap_plain PRIVATE ${BMP_STATIC_RUNTIME})
add_test(NAME fuzz_replay.read_bitmap_plain COMMAND fuzz_replay_read_bitmap_plain ${BMP_FUZZ_DIR}/seeds/read_bitmap
  ${BMP_FUZZ_DIR}/crashes/read_bitmap)
set_tests_properties(fuzz_replay.read_bitmap_plain PROPERTIES TIMEOUT 600)
# The RLE target holds the module's decoders to the tests' reference ones,
# with the codes and the module's rows in guard-page buffers.
target_sources(fuzz_replay_rle_decoders PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/rle_reference.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/guarded_buffer.cpp)
target_include_directories(fuzz_replay_rle_decoders PRIVATE ${PROJECT_SOURCE_DIR}/tests)

add_executable(make_seeds ${BMP_FUZZ_DIR}/make_seeds.cpp ${PROJECT_SOURCE_DIR}/tests/support/bmp_fixture.cpp)
target_include_directories(make_seeds PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(make_seeds PRIVATE bmpplatform)
target_compile_options(make_seeds PRIVATE ${BMP_WARNINGS})
target_link_options(make_seeds PRIVATE ${BMP_STATIC_RUNTIME})
