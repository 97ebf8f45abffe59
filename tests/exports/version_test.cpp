// SPDX-License-Identifier: MIT
// version_test.cpp - bmp.h's version: its string spells its three numbers,
// and the build (packages, bmp.pc, the CMake package, the sonames) read the
// same version from the header. On Windows, bmp.dll's version resource gives
// it too, as the system reads it for Explorer and installers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp.h"
#ifdef _WIN32
#include "support/module_loader.h"
#endif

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
    const std::string name = BMP_MODULE_NAME;
    const std::string stem = "libbmp.so.";
    ASSERT_EQ(name.substr(0, stem.size()), stem);
    EXPECT_EQ(name.substr(stem.size()), std::to_string(BMP_VERSION_MAJOR));
#endif
}

#ifdef _WIN32
TEST(Version, TheDllsVersionResourceGivesIt)
{
    const std::string path = programDirectory() + BMP_MODULE_FILE;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << path << " has no version resource";
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));

    void* found = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &found, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const VS_FIXEDFILEINFO& fixed = *static_cast<const VS_FIXEDFILEINFO*>(found);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    const DWORD high = DWORD(BMP_VERSION_MAJOR) << 16 | DWORD(BMP_VERSION_MINOR);
    const DWORD low = DWORD(BMP_VERSION_PATCH) << 16;
    EXPECT_EQ(fixed.dwFileVersionMS, high);
    EXPECT_EQ(fixed.dwFileVersionLS, low);
    EXPECT_EQ(fixed.dwProductVersionMS, high);
    EXPECT_EQ(fixed.dwProductVersionLS, low);
    EXPECT_EQ(fixed.dwFileType, DWORD(VFT_DLL));
    EXPECT_EQ(fixed.dwFileFlags & fixed.dwFileFlagsMask, 0u) << "no debug, pre-release or patched flag";

    // The strings, in the language and code page the resource names first.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &found, &length));
    ASSERT_GE(length, 4u);
    const WORD* translation = static_cast<const WORD*>(found);
    char block[64];
    snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    auto text = [&](const char* name) {
        void* value = nullptr;
        UINT chars = 0;
        const std::string key = std::string(block) + name;
        if (!VerQueryValueA(data.data(), key.c_str(), &value, &chars) || !value) return std::string("(none)");
        return std::string(static_cast<const char*>(value));
    };
    struct Row { const char* name; std::string want; };
    const Row rows[] = {
        {"FileVersion", BMP_VERSION_STRING},
        {"ProductVersion", BMP_VERSION_STRING},
        {"OriginalFilename", BMP_MODULE_FILE},
        {"InternalName", "bmp"},
        {"ProductName", "bmp"},
    };
    for (const Row& row : rows) EXPECT_EQ(text(row.name), row.want) << row.name;
    EXPECT_NE(text("FileDescription"), "(none)");
    EXPECT_NE(text("LegalCopyright").find("MIT License"), std::string::npos) << text("LegalCopyright");
}
#endif
