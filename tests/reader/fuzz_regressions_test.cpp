// SPDX-License-Identifier: MIT
// fuzz_regressions_test.cpp - READBITMAP findings of the fuzz targets, each
// a row of the table with the input rebuilt by the fixture writer, run
// through the loaded module into guarded host buffers (an overrun crashes).
// The raw inputs libFuzzer found stay in fuzz/crashes/read_bitmap/ and are
// replayed by the fuzz_replay tests; these rows say what each one shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/progress_log.h"
#include "support/temp_files.h"

namespace {

struct Host {
    int32_t width;
    int32_t height;
    uint16_t bitCount;
    uint16_t left, top, right, bottom;
};

struct Finding {
    const char* name;
    std::function<fixture::Bytes()> file;
    Host host;
    int32_t want;
    int16_t wantPaletteEntries;
    std::vector<int32_t> wantProgress;
};

// A file without pixel data of its own: width 0, the given height and depth.
fixture::Bytes widthZero(int32_t height, uint16_t bitCount)
{
    fixture::BmpFile f;
    f.width = 0;
    f.height = height;
    f.bitCount = bitCount;
    if (bitCount <= 8) f.palette = fixture::greyPalette(1u << bitCount);
    f.pixels = fixture::Bytes(16, 0x5A);
    return fixture::buildBmp(f);
}

TEST(FuzzRegressions, ReadBitmapFindings)
{
    const Finding findings[] = {
        // Top-down files taller than 65535 rows pass over their top rows
        // first. Rows of 0 bytes take no data, so nothing ended the loop:
        // 2^31 turns (seconds; minutes under the sanitizers) for a file of a
        // hundred bytes. They are not passed over one by one any more.
        {"top-down, width 0, 2^31 - 1 rows", [] { return widthZero(-INT32_MAX, 8); }, Host{6, 4, 8, 0, 0, 5, 3},
         RESULT_OK, 256, {0, 25, 50, 75}},
        {"top-down, width 0, 24 bits, -2^31 + 88232 rows", [] { return widthZero(INT32_MIN + 88232, 24); },
         Host{5, 3, 24, 0, 0, 4, 2}, RESULT_OK, 0, {0, 33, 66}},
    };
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    for (const Finding& f : findings) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string path = dir.path("finding.bmp");
        writeFile(path, f.file());
        FileRecordBlock record(path);
        HostImage image(f.host.width, f.host.height, f.host.bitCount);
        image.setRect(f.host.left, f.host.top, f.host.right, f.host.bottom);
        const std::vector<uint8_t> before = image.snapshot();
        ProgressLog log;
        ProgressRecord progress = log.record();
        const int32_t have = m.READBITMAP(record.handle(), &image.desc, &progress);
        EXPECT_EQ(have, f.want) << "have " << codeText(have) << ", want " << codeText(f.want);
        EXPECT_EQ(image.snapshot(), before) << "a file of width 0 changed the host's pixels";
        EXPECT_EQ(image.desc.paletteEntries, f.wantPaletteEntries);
        EXPECT_EQ(log.percents, f.wantProgress);
    }
}

// A row cut short that an earlier refill had put into the read area: the
// refill before it must not go straight into the host, which would leave
// the cut row's bytes behind (fuzz/crashes/read_bitmap/
// inplace-refill-drops-cut-row). An 8-bit 4 x 2 file whose top row holds 2
// pixels, into the top row of a host whose rows are the file's.
TEST(FuzzRegressions, ACutRowAfterARefillIntoTheAreaKeepsItsBytes)
{
    fixture::BmpFile f;
    f.width = 4;
    f.height = 2;
    f.bitCount = 8;
    f.palette = fixture::greyPalette(256);
    f.pixels = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    const std::string path = dir.path("finding.bmp");
    writeFile(path, fixture::buildBmp(f));
    FileRecordBlock record(path);
    HostImage image(4, 2, 8, 4, GuardSide::After, 0xCD);
    image.setRect(0, 0, 3, 0);   // the top row only: the bottom one is passed over
    const int32_t have = m.READBITMAP(record.handle(), &image.desc, nullptr);
    EXPECT_EQ(have, RESULT_OK) << codeText(have);
    const uint8_t* top = image.row(0);
    EXPECT_EQ(top[0], 0x55);
    EXPECT_EQ(top[1], 0x66);
    EXPECT_EQ(top[2], 0xCD) << "the host keeps the pixels the file does not hold";
    EXPECT_EQ(top[3], 0xCD);
    EXPECT_EQ(image.row(1)[0], 0xCD) << "the row passed over is not stored";
}

}  // namespace
