# SPDX-License-Identifier: MIT
# The benchmarks (bench/), Linux builds only: Google Benchmark from Debian's
# libbenchmark-dev for i386, the stand-in's working-memory accounting, and
# the peers it is measured against, each built in when its i386 package is
# there (libsdl2-dev:i386, libstb-dev:i386, libgdk-pixbuf-2.0-dev:i386;
# tools/setup-debian.sh installs them) and left out with a message when not.
# Pillow is found at run time (/usr/bin/python3 with python3-pil).
# Built with everything else; run by hand (bench/README.md). The test
# command runs only a quick smoke pass over the small files, which fails
# only when a call fails or a module picture is wrong, never on a time.
if(BMP_BENCH AND NOT WIN32)
  find_package(benchmark CONFIG QUIET)
  if(benchmark_FOUND)
    add_executable(bmp_bench
      ${PROJECT_SOURCE_DIR}/bench/bmp_bench.cpp ${PROJECT_SOURCE_DIR}/bench/bench_files.cpp
      ${PROJECT_SOURCE_DIR}/bench/bench_module.cpp ${PROJECT_SOURCE_DIR}/bench/limits.cpp
      ${PROJECT_SOURCE_DIR}/bench/peers.cpp ${PROJECT_SOURCE_DIR}/tests/support/bmp_fixture.cpp)
    target_include_directories(bmp_bench PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(bmp_bench PRIVATE
      BMP_BENCH_PILLOW_SCRIPT="${PROJECT_SOURCE_DIR}/bench/pillow_peer.py")
    target_link_libraries(bmp_bench PRIVATE bmpcore bmpdecode bmpcpu benchmark::benchmark bmpplatform_hooks)
    target_compile_options(bmp_bench PRIVATE ${BMP_WARNINGS})

    # The peers, through the i386 pkg-config (the host's one answers for
    # the 64-bit packages).
    find_program(BMP_I386_PKG_CONFIG NAMES i686-linux-gnu-pkg-config i386-linux-gnu-pkg-config)
    set(bench_missing "")
    foreach(peer sdl2 stb gdk-pixbuf-2.0)
      set(found OFF)
      if(BMP_I386_PKG_CONFIG)
        execute_process(COMMAND ${BMP_I386_PKG_CONFIG} --cflags ${peer}
          OUTPUT_VARIABLE cflags RESULT_VARIABLE rc1 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND ${BMP_I386_PKG_CONFIG} --libs ${peer}
          OUTPUT_VARIABLE libs RESULT_VARIABLE rc2 OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(rc1 EQUAL 0 AND rc2 EQUAL 0)
          set(found ON)
          separate_arguments(cflags UNIX_COMMAND "${cflags}")
          separate_arguments(libs UNIX_COMMAND "${libs}")
          # The peers' headers are theirs: no warnings from them.
          foreach(flag IN LISTS cflags)
            if(flag MATCHES "^-I(.*)")
              target_include_directories(bmp_bench SYSTEM PRIVATE ${CMAKE_MATCH_1})
            else()
              target_compile_options(bmp_bench PRIVATE ${flag})
            endif()
          endforeach()
          target_link_libraries(bmp_bench PRIVATE ${libs})
        endif()
      endif()
      if(peer STREQUAL "gdk-pixbuf-2.0")
        set(id GDK_PIXBUF)
      else()
        string(TOUPPER "${peer}" id)
      endif()
      if(found)
        target_compile_definitions(bmp_bench PRIVATE BMP_BENCH_${id}=1)
      else()
        list(APPEND bench_missing ${peer})
      endif()
    endforeach()
    if(bench_missing)
      message(STATUS "bench: peers left out (their i386 -dev packages are missing): ${bench_missing}")
    endif()

    add_test(NAME bench.smoke COMMAND bmp_bench --benchmark_filter=640x480 --benchmark_min_time=0.01)
    set_tests_properties(bench.smoke PROPERTIES TIMEOUT 300)
  else()
    message(STATUS "bench: Google Benchmark for this target not found (Debian: libbenchmark-dev:i386); bmp_bench is not built")
  endif()
endif()
