# SPDX-License-Identifier: MIT
# The memcheck tests: test_memcheck (tests/memcheck/, built like every test
# program), and the fuzz replays over their seeds, run whole under valgrind,
# which must find no error: no uninitialised byte handed to the host or
# written to a file, no jump on one, no leak. The thread test runs under
# valgrind's race checker, helgrind, which must report no race. Only the
# plain Linux build: valgrind runs -m32 programs (with libc6-dbg:i386
# installed), but not ones built with the sanitizers. When valgrind cannot be had, the test fails
# rather than skips.
if(WIN32 OR BMP_SANITIZE)
  return()
endif()

find_program(BMP_VALGRIND valgrind)
set(BMP_VALGRIND_ARGS --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
  --track-origins=yes --quiet)
if(BMP_VALGRIND)
  add_test(NAME memcheck.valgrind COMMAND ${BMP_VALGRIND} ${BMP_VALGRIND_ARGS} $<TARGET_FILE:test_memcheck>)
  set_tests_properties(memcheck.valgrind PROPERTIES ENVIRONMENT BMP_REQUIRE_VALGRIND=1 TIMEOUT 900)
  # The fuzz seeds and crash fixtures under valgrind as well: the targets
  # compare every byte the module hands back, so an undefined one is a
  # jump on an uninitialised value.
  foreach(name read_bitmap round_trip header_queries)
    if(TARGET fuzz_replay_${name})
      set(inputs ${PROJECT_SOURCE_DIR}/fuzz/seeds/${name})
      if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/fuzz/crashes/${name})
        list(APPEND inputs ${PROJECT_SOURCE_DIR}/fuzz/crashes/${name})
      endif()
      add_test(NAME memcheck.fuzz_replay.${name}
        COMMAND ${BMP_VALGRIND} ${BMP_VALGRIND_ARGS} $<TARGET_FILE:fuzz_replay_${name}> ${inputs})
      set_tests_properties(memcheck.fuzz_replay.${name} PROPERTIES TIMEOUT 900)
    endif()
  endforeach()
  # The thread test under helgrind: eight threads at once through the
  # module and the stand-in, with no race reported. A few rounds a thread
  # keep it to seconds; the plain run does many more.
  add_test(NAME threads.helgrind
    COMMAND ${BMP_VALGRIND} --tool=helgrind --error-exitcode=1 --quiet $<TARGET_FILE:test_threads>)
  set_tests_properties(threads.helgrind PROPERTIES ENVIRONMENT BMP_THREAD_ROUNDS=12 TIMEOUT 900)
else()
  add_test(NAME memcheck.valgrind
    COMMAND sh -c "echo 'valgrind is not installed (tools/setup-debian.sh installs valgrind and libc6-dbg:i386)'; exit 1")
endif()
