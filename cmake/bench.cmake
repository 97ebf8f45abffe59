# The benchmarks (bench/), Linux builds only: Google Benchmark from Debian's
# libbenchmark-dev for i386, and the stand-in's working-memory accounting.
# Built with everything else; run by hand (bench/README.md). The test
# command runs only a quick smoke pass over the small files, which fails
# only when a call fails, never on a time.
if(BMP_BENCH AND NOT WIN32)
  find_package(benchmark CONFIG QUIET)
  if(benchmark_FOUND)
    add_executable(bmp_bench ${PROJECT_SOURCE_DIR}/bench/bmp_bench.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/bmp_fixture.cpp)
    target_include_directories(bmp_bench PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests)
    # The fixture writer reports misuse through GoogleTest.
    target_link_libraries(bmp_bench PRIVATE bmpcore benchmark::benchmark bmpplatform_hooks GTest::gtest)
    target_compile_options(bmp_bench PRIVATE ${BMP_WARNINGS})
    add_test(NAME bench.smoke COMMAND bmp_bench --benchmark_filter=640x480 --benchmark_min_time=0.01)
    set_tests_properties(bench.smoke PROPERTIES TIMEOUT 300)
  else()
    message(STATUS "bench: Google Benchmark for this target not found (Debian: libbenchmark-dev:i386); bmp_bench is not built")
  endif()
endif()
