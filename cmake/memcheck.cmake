# The memcheck test: test_memcheck (tests/memcheck/, built like every test
# program) run whole under valgrind, which must find no error: no
# uninitialised byte handed to the host or written to a file, no jump on one,
# no leak. Only the plain Linux build: valgrind runs -m32 programs (with
# libc6-dbg:i386 installed), but not ones built with the sanitizers. When
# valgrind cannot be had, the test fails rather than skips.
if(WIN32 OR BMP_SANITIZE OR NOT BMP_TESTS OR NOT TARGET test_memcheck)
  return()
endif()

find_program(BMP_VALGRIND valgrind)
if(BMP_VALGRIND)
  add_test(NAME memcheck.valgrind
    COMMAND ${BMP_VALGRIND} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
      --track-origins=yes --quiet $<TARGET_FILE:test_memcheck>)
  set_tests_properties(memcheck.valgrind PROPERTIES ENVIRONMENT BMP_REQUIRE_VALGRIND=1 TIMEOUT 900)
else()
  add_test(NAME memcheck.valgrind
    COMMAND sh -c "echo 'valgrind is not installed (tools/setup-debian.sh installs valgrind and libc6-dbg:i386)'; exit 1")
endif()
