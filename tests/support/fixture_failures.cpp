// SPDX-License-Identifier: MIT
// fixture_failures.cpp - in every test program, misuse of the fixture writer
// (support/bmp_fixture.h) fails the running test instead of stopping the
// program. Linked into each test program by cmake/tests.cmake, so its
// set-up runs before the first test.
#include <gtest/gtest.h>

#include "support/bmp_fixture.h"

namespace {

void failTheTest(const char* message)
{
    ADD_FAILURE() << "fixture writer: " << message;
}

[[maybe_unused]] const bool installed = [] {
    fixture::setMisuseReport(failTheTest);
    return true;
}();

}  // namespace
