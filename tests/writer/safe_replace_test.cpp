// SPDX-License-Identifier: MIT
// safe_replace_test.cpp - a save writes its new file beside the target and
// moves it into place only when it is whole: what a host sees of the target
// and of the folder while the save runs (from its progress callback), the
// new file's name, names already taken, and paths too long for a name.
// Both builds: the module under test is the one a host loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bmpplatform.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/progress_log.h"
#include "support/temp_files.h"

namespace {

using fixture::Bytes;

// The name a save of path by this thread gives its new file on the try.
std::string replacementName(const std::string& path, uint32_t attempt)
{
    char tail[64];
    std::snprintf(tail, sizeof tail, ".%lu-%lu-%lu.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(attempt));
    return path + tail;
}

std::string nameOf(const std::string& path)
{
    return path.substr(path.find_last_of("/\\") + 1);
}

// A host image of a pattern picture, its whole area the rectangle.
HostImage patterned(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed)
{
    HostImage image(width, height, bitCount);
    const fixture::Picture pic = fixture::patternPicture(width, height, bitCount, seed);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) image.setPixel(uint32_t(x), uint32_t(y), pic.at(x, y));
    }
    if (bitCount != 24) {
        for (size_t i = 0; i < image.palette.size(); ++i) image.palette.data()[i] = uint8_t(i * 7 + seed);
    }
    image.setRect(0, 0, uint16_t(width - 1), uint16_t(height - 1));
    return image;
}

int32_t save(HostImage& image, const std::string& path, ProgressLog& log)
{
    FileRecordBlock record(path);
    ProgressRecord progress = log.record();
    return loadedModule().WRITEBITMAP(&image.desc, record.handle(), &progress);
}

// While the save runs, the target is the old file for every reader: a
// READBITMAP and a GETBITMAPINFO of it from the save's own progress callback
// get the old picture. The folder holds the target and one new file of the
// name the save gives it; afterwards only the target, now the new picture.
TEST(SafeReplace, ReadersSeeTheOldFileUntilTheMove)
{
    const ModuleExports& m = loadedModule();
    TempDir dir;
    const std::string path = dir.path("picture.bmp");
    const fixture::Picture oldPicture = fixture::patternPicture(5, 4, 24, 3);
    const Bytes oldBytes = fixture::simpleBmp(oldPicture, 24);
    writeFile(path, oldBytes);

    HostImage fresh = patterned(9, 6, 24, 8);
    ProgressLog log;
    int reads = 0;
    log.onReport = [&](int32_t) {
        ++reads;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{nameOf(path), nameOf(replacementName(path, 0))}));
        FileRecordBlock record(path);
        BitmapInfoRecord info{};
        EXPECT_EQ(m.GETBITMAPINFO(record.handle(), &info), RESULT_OK);
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 4);
        HostImage into(5, 4, 24);
        into.setRect(0, 0, 4, 3);
        EXPECT_EQ(m.READBITMAP(record.handle(), &into.desc, nullptr), RESULT_OK);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                ASSERT_EQ(into.pixel(uint32_t(x), uint32_t(y)), oldPicture.at(x, y)) << "pixel " << x << "," << y;
            }
        }
    };
    EXPECT_EQ(save(fresh, path, log), RESULT_OK);
    EXPECT_EQ(reads, 6);
    EXPECT_EQ(dir.names(), std::vector<std::string>{nameOf(path)});
    EXPECT_NE(readFile(path), oldBytes);
    EXPECT_EQ(readFile(path).size(), size_t(54 + 6 * 28));
}

// Names a killed save may have left are stepped past, never opened or
// removed; when every one of the tries is taken, the save is refused before
// anything is written.
TEST(SafeReplace, TakenNamesAreSteppedPast)
{
    struct Case {
        const char* name;
        uint32_t taken;   // names 0 .. taken - 1 exist
        int32_t want;
    };
    const Case cases[] = {
        {"one taken", 1, RESULT_OK},
        {"all but the last try taken", 99, RESULT_OK},
        {"every try taken", 100, ERR_OPEN_FAILED},
    };
    HostImage fresh = patterned(3, 2, 8, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("t.bmp");
        const Bytes old{'o', 'l', 'd'};
        writeFile(path, old);
        const Bytes leftover{'k', 'e', 'e', 'p'};
        for (uint32_t k = 0; k < c.taken; ++k) writeFile(replacementName(path, k), leftover);
        ProgressLog log;
        EXPECT_EQ(save(fresh, path, log), c.want) << codeText(save(fresh, path, log));
        if (c.want == RESULT_OK) {
            EXPECT_NE(readFile(path), old);
        } else {
            EXPECT_EQ(readFile(path), old);
            EXPECT_TRUE(log.percents.empty()) << "rows were written";
        }
        EXPECT_EQ(dir.names().size(), size_t(c.taken) + 1) << "a file was added or removed beside the target";
        for (uint32_t k = 0; k < c.taken; ++k) {
            ASSERT_EQ(readFile(replacementName(path, k)), leftover) << "leftover " << k << " was touched";
        }
    }
}

// The new file's name may have at most 259 characters: a target whose new
// file's name would have 260 is refused before anything is written.
TEST(SafeReplace, NamesPastTheLimitAreRefused)
{
    TempDir dir;
    const std::string probe = dir.path("x");
    const size_t room = 259 - replacementName(probe, 0).size() + 1;   // name characters that fit
    ASSERT_GT(room, 10u);
    ASSERT_LT(room, 250u);
    HostImage fresh = patterned(3, 2, 8, 4);
    for (const size_t length : {room, room + 1}) {
        SCOPED_TRACE(std::to_string(length) + " characters of file name");
        const std::string path = dir.path(std::string(length, 'n'));
        ASSERT_EQ(replacementName(path, 0).size(), length == room ? 259u : 260u);
        ProgressLog log;
        const int32_t code = save(fresh, path, log);
        if (length == room) {
            EXPECT_EQ(code, RESULT_OK) << codeText(code);
            EXPECT_TRUE(fileExists(path));
        } else {
            EXPECT_EQ(code, ERR_OPEN_FAILED) << codeText(code);
            EXPECT_FALSE(fileExists(path));
        }
        removeFile(path);
        EXPECT_TRUE(dir.names().empty()) << "left in the folder: " << dir.names().front();
    }
}

}  // namespace
