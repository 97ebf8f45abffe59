// SPDX-License-Identifier: MIT
// allocation_faults_test.cpp - every working-memory allocation that
// READBITMAP, WRITEBITMAP and zeroimage make, failed in turn through the
// stand-in's hook: the call answers ERR_NO_MEMORY (the palette's table: in
// paletteEntries), frees what it took, leaves no file behind and changes no
// host pixel. Linux builds only (the hook is the stand-in's).
#include <gtest/gtest.h>

#include "tests/faults/faults_harness.h"

using namespace faults;

namespace {

struct ReadCase {
    const char* name;
    Bytes file;
    HostShape host;
    bool hasPalette;   // the last allocation is the palette reader's table
};

// An RLE8 file whose first row is long (6072 one-pixel runs, 12146 bytes,
// the whole read area of old): the read area holds it, no allocation more.
Bytes longFirstRow()
{
    fixture::RleStream s;
    for (int i = 0; i < 6072; ++i) s.run(1, uint8_t(i * 7));
    s.endOfLine().run(10, 3).endOfBitmap();
    return fixture::rleBmp(6072, 2, 8, s.bytes());
}

Bytes deltaCodes()
{
    return fixture::RleStream().run(3, 9).delta(4, 1).run(2, 8).endOfLine().delta(5, 1).run(1, 7).endOfBitmap().bytes();
}

Bytes bitFieldsFile(int32_t width, int32_t height, uint16_t bitCount, const std::vector<uint32_t>& masks)
{
    fixture::BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = bitCount;
    f.compression = 3;
    f.masks = masks;
    f.pixels = fixture::packRows(fixture::patternPicture(width, height, 32, 6), bitCount);
    return fixture::buildBmp(f);
}

std::vector<ReadCase> readCases()
{
    return {
        {"1-bit 13 x 5", fileOf(13, 5, 1), HostShape{16, 7, 1, 1, 1, 14, 5}, true},
        {"4-bit 7 x 4 into 8 bits", fileOf(7, 4, 4), HostShape{9, 4, 8, 1, 0, 8, 3}, true},
        {"8-bit 10 x 6", fileOf(10, 6, 8), HostShape{16, 8, 8, 2, 1, 11, 5}, true},
        {"24-bit 5 x 3", fileOf(5, 3, 24), HostShape{5, 3, 24, 0, 0, 4, 2}, false},
        {"RLE8 20 x 8", fixture::rleBmp(20, 8, 8, fixture::encodeRle8(fixture::realisticPicture(20, 8, 8, 3))),
         HostShape{20, 8, 8, 0, 0, 19, 7}, true},
        {"RLE4 21 x 7", fixture::rleBmp(21, 7, 4, fixture::encodeRle4(fixture::realisticPicture(21, 7, 4, 4))),
         HostShape{21, 7, 8, 0, 0, 20, 6}, true},
        {"RLE8 first row longer than the read area", longFirstRow(), HostShape{300, 2, 8, 0, 0, 299, 1}, true},
        // Tables before the rows: the colour table and its read for palette
        // files into 24 bits, the channel scales for 16- and 32-bit files.
        {"2-bit 9 x 4 into 24 bits", fileOf(9, 4, 2), HostShape{9, 4, 24, 0, 0, 8, 3}, true},
        {"1-bit 13 x 5 into 8 bits", fileOf(13, 5, 1), HostShape{13, 5, 8, 0, 0, 12, 4}, true},
        {"RLE8 with deltas into 24 bits", fixture::rleBmp(12, 4, 8, deltaCodes()), HostShape{12, 4, 24, 0, 0, 11, 3},
         true},
        {"16-bit 5-6-5", bitFieldsFile(7, 3, 16, {0xF800, 0x07E0, 0x001F}), HostShape{7, 3, 24, 0, 0, 6, 2}, false},
        {"32-bit 4100 wide, streamed", fileOf(4100, 2, 32), HostShape{4048, 2, 24, 0, 0, 4047, 1}, false},
    };
}

TEST(AllocationFaults, EveryReadAllocationFailsCleanly)
{
    FAULTS_NEED_HOOKS();
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        const ReadOutcome base = runRead(c.file, c.host);
        ASSERT_EQ(base.code, RESULT_OK) << codeText(base.code);
        ASSERT_GE(base.calls.alloc, 1u);
        for (uint32_t k = 1; k <= base.calls.alloc; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(base.calls.alloc));
            const ReadOutcome o = runRead(c.file, c.host, Fault{FAULT_LOCAL_ALLOC, k});
            EXPECT_EQ(o.leftInUse, 0u) << "working memory not freed";
            const std::vector<uint8_t> untouchedPalette(o.palette.size(), 0xEE);
            if (c.hasPalette && k == base.calls.alloc) {
                // The palette's table: the pixels are in, the code goes to paletteEntries.
                EXPECT_EQ(o.code, RESULT_OK) << codeText(o.code);
                EXPECT_EQ(o.pixels, base.pixels) << "the rows of a read whose palette failed";
                EXPECT_EQ(o.paletteEntries, ERR_NO_MEMORY) << codeText(o.paletteEntries);
                EXPECT_EQ(o.flags, HOST_FLAGS & ~1u);
            } else {
                EXPECT_EQ(o.code, ERR_NO_MEMORY) << codeText(o.code);
                EXPECT_EQ(o.pixels, o.before) << "a read without working memory changed the image";
                EXPECT_EQ(o.paletteEntries, HOST_PALETTE_ENTRIES);
                EXPECT_EQ(o.flags, HOST_FLAGS);
            }
            EXPECT_EQ(o.palette, untouchedPalette) << "the host's palette changed";
        }
    }
}

TEST(AllocationFaults, EveryWriteAllocationFailsWithoutAFile)
{
    FAULTS_NEED_HOOKS();
    const WriteShape cases[] = {
        {40, 9, 1, 3, 2, 29, 8},
        {10, 6, 8, 2, 1, 6, 3},
        {5, 3, 24, 0, 0, 4, 2},
        {4047, 2, 24, 0, 0, 4046, 1},
    };
    for (const WriteShape& w : cases) {
        SCOPED_TRACE(std::to_string(w.width) + " x " + std::to_string(w.height) + " x " + std::to_string(w.bitCount));
        const WriteOutcome base = runWrite(w);
        ASSERT_EQ(base.code, RESULT_OK) << codeText(base.code);
        ASSERT_GE(base.calls.alloc, 1u);
        for (uint32_t k = 1; k <= base.calls.alloc; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            const WriteOutcome o = runWrite(w, Fault{FAULT_LOCAL_ALLOC, k});
            EXPECT_EQ(o.code, ERR_NO_MEMORY) << codeText(o.code);
            expectTargetKept(o);
        }
    }
    // Rows without pad, a stride apart, go out straight from the host's
    // buffer: that write needs no working memory, so no allocation stops it.
    const WriteShape inPlace = {4048, 2, 24, 0, 0, 4047, 1};
    const WriteOutcome o = runWrite(inPlace, Fault{FAULT_LOCAL_ALLOC, 1});
    EXPECT_EQ(o.code, RESULT_OK) << codeText(o.code);
    EXPECT_EQ(o.calls.alloc, 0u);
    EXPECT_EQ(o.written, runWrite(inPlace).written);
}

TEST(AllocationFaults, OneBitFillWithoutItsRowBufferChangesNothing)
{
    FAULTS_NEED_HOOKS();
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.zeroimage, nullptr);
    HostImage image(40, 6, 1, 0, GuardSide::After, 0x5A);
    image.setRect(3, 1, 29, 4);
    const std::vector<uint8_t> before = image.snapshot();
    armFault(Fault{FAULT_LOCAL_ALLOC, 1});
    const int16_t code = m.zeroimage(1, &image.desc);
    const Calls calls = callsSinceArm();
    const uint32_t inUse = bytesInUse();
    armFault(Fault{});
    EXPECT_EQ(calls.alloc, 1u);
    EXPECT_EQ(code, ERR_NO_MEMORY) << codeText(code);
    EXPECT_EQ(image.snapshot(), before);
    EXPECT_EQ(inUse, 0u);
}

}  // namespace
