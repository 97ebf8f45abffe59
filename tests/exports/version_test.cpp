// SPDX-License-Identifier: MIT
// version_test.cpp - bmp.h's version: its string spells its three numbers,
// and the build (packages, bmp.pc, the CMake package, the sonames) read the
// same version from the header.
#include <gtest/gtest.h>

#include <string>

#include "bmp.h"

TEST(Version, StringSpellsTheThreeNumbers)
{
    const std::string numbers = std::to_string(BMP_VERSION_MAJOR) + "." + std::to_string(BMP_VERSION_MINOR) +
                                "." + std::to_string(BMP_VERSION_PATCH);
    EXPECT_EQ(std::string(BMP_VERSION_STRING), numbers);
}

TEST(Version, TheBuildReadsTheHeadersVersion)
{
    EXPECT_STREQ(BMP_VERSION_STRING, BMP_BUILD_VERSION);
}

// The name bmp.h gives hosts is the module file the build made: on Linux
// the soname, whose number is the major version.
TEST(Version, HostsLoadTheModuleByTheBuildsName)
{
    EXPECT_STREQ(BMP_MODULE_NAME, BMP_MODULE_FILE);
#ifndef _WIN32
    EXPECT_EQ(std::string(BMP_MODULE_NAME), "libbmp.so." + std::to_string(BMP_VERSION_MAJOR));
#endif
}
