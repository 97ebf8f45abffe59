// SPDX-License-Identifier: MIT
// memory_bound_test.cpp - no header, however hostile, makes an export hold
// more working memory than a fixed bound. The bound follows from the row
// limits: the largest buffer is the pixel reader's for an RLE file at the
// decoders' widest row (a capacity of 32764 pixels, the largest multiple of
// 4 below 32768): the 65536-byte read area, which holds the longest legal
// row (2 code bytes a pixel plus the escape: 65530 bytes), beside the decode
// area (32764 pixels and the decoders' 64-byte store margin): 98364 bytes in
// one request, and at the peak 99388 when
// the file goes into a 24-bit image, whose colour table (1024 bytes) is held
// for the whole read. Everything else is smaller (a 32-bit file: the work
// buffer beside its channel scales; palette table <= 32767 bytes, taken
// before the rows with only the colour table held, or after the work buffer
// is freed; writer <= 65540; fill <= 4052). Linux builds (the stand-in
// counts).
#include <gtest/gtest.h>

#include "tests/faults/faults_harness.h"

using namespace faults;

namespace {

constexpr uint32_t REQUEST_BOUND = 65536u + 32764u + 64u;   // 98364: one LocalAlloc
constexpr uint32_t PEAK_BOUND = REQUEST_BOUND + 1024u;      // 99388: held at once

struct Hostile {
    const char* name;
    fixture::BmpFile file;
    uint16_t hostBits;
};

fixture::BmpFile header(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = BI_RGB)
{
    // Runs of one pixel, to the RLE decoders.
    return fixture::shapedFile(width, height, bitCount, compression, Bytes(4096, 0x11));
}

std::vector<Hostile> hostileHeaders()
{
    std::vector<Hostile> h = {
        {"1-bit, width 2^31 - 1", header(0x7FFFFFFF, 4, 1), 1},
        {"4-bit, width 2^31 - 1", header(0x7FFFFFFF, 4, 4), 8},
        {"8-bit, width 2^31 - 1", header(0x7FFFFFFF, 4, 8), 8},
        {"24-bit, width 2^31 - 1", header(0x7FFFFFFF, 4, 24), 24},
        {"8-bit, width 2^31 - 16", header(0x7FFFFFF0, 2, 8), 8},
        {"RLE8, width 2^31 - 1", header(0x7FFFFFFF, 4, 8, BI_RLE8), 8},
        {"RLE4, width 2^31 - 1", header(0x7FFFFFFF, 4, 4, BI_RLE4), 8},
        {"RLE8, the widest row the decoders take", header(32764, 2, 8, BI_RLE8), 8},
        {"RLE4, the widest row the decoders take", header(32760, 2, 4, BI_RLE4), 8},
        {"8-bit, height 2^31 - 1", header(16, 0x7FFFFFFF, 8), 8},
        {"8-bit, height -(2^31 - 1)", header(16, -0x7FFFFFFF, 8), 8},
        {"24-bit, height -2^31", header(16, INT32_MIN, 24), 24},
        {"24-bit, 2^31 - 1 square", header(0x7FFFFFFF, 0x7FFFFFFF, 24), 24},
    };
    // The kinds a 24-bit image takes through tables: channel masks, and
    // colour tables read before the rows.
    h.push_back({"32-bit, width 2^31 - 1", header(0x7FFFFFFF, 4, 32), 24});
    h.push_back({"32-bit, 4100 wide: a streamed row", header(4100, 2, 32), 24});
    h.push_back({"16-bit bit fields, width 2^31 - 1", header(0x7FFFFFFF, 4, 16, 3), 24});
    h.push_back({"1-bit into 24 bits, width 2^31 - 1", header(0x7FFFFFFF, 4, 1), 24});
    h.push_back({"RLE8 into 24 bits, the widest row", header(32764, 2, 8, BI_RLE8), 24});
    fixture::BmpFile bigInto24 = header(8, 2, 8);
    bigInto24.clrUsed = 8191;
    h.push_back({"8-bit into 24 bits, 8191 palette entries", bigInto24, 24});
    fixture::BmpFile palette = header(8, 2, 8);
    palette.clrUsed = 0xFFFFFFFFu;
    h.push_back({"8-bit, 2^32 - 1 palette entries", palette, 8});
    fixture::BmpFile big = header(8, 2, 8);
    big.clrUsed = 8191;   // 32764 bytes: the largest table read
    h.push_back({"8-bit, 8191 palette entries", big, 8});
    fixture::BmpFile size = header(8, 2, 8);
    size.headerSize = 0xFFFFFFFFu;
    h.push_back({"header size 2^32 - 1", size, 8});
    fixture::BmpFile core = header(8, 2, 8);
    core.headerSize = 0;
    core.clrUsed = 0;
    h.push_back({"header size 0", core, 8});
    // The rarer kinds: RLE24 and Huffman 1D in 64-byte OS/2 headers, 64-bit.
    auto os2 = [](int32_t width, uint16_t bitCount, uint32_t compression) {
        fixture::BmpFile f = header(width, 4, bitCount, compression);
        f.headerSize = 64;
        return f;
    };
    h.push_back({"RLE24, width 2^31 - 1", os2(0x7FFFFFFF, 24, 4), 24});
    h.push_back({"RLE24, the widest row the decoder takes", os2(10921, 24, 4), 24});
    h.push_back({"Huffman 1D, width 2^31 - 1", os2(0x7FFFFFFF, 1, 3), 1});
    h.push_back({"Huffman 1D, the widest row the decoder takes", os2(65535, 1, 3), 1});
    h.push_back({"Huffman 1D into 24 bits, the widest row", os2(65535, 1, 3), 24});
    h.push_back({"64-bit, width 2^31 - 1", header(0x7FFFFFFF, 4, 64), 24});
    h.push_back({"64-bit, 9000 wide: a streamed row", header(9000, 2, 64), 24});
    return h;
}

// An RLE8 file at the decoders' widest row whose first row is as long as a
// legal row gets: the read area holds it as it is.
Bytes widestLongRow()
{
    fixture::RleStream s;
    for (int i = 0; i < 32764; ++i) s.run(1, uint8_t(i));
    s.endOfBitmap();
    fixture::BmpFile f = header(32764, 1, 8, BI_RLE8);
    f.pixels = s.bytes();
    return fixture::buildBmp(f);
}

void expectWithinBound(const char* what)
{
#ifndef _WIN32
    EXPECT_LE(platformLocalLargestRequest(), REQUEST_BOUND) << what << ": largest single request";
    EXPECT_LE(platformLocalBytesPeak(), PEAK_BOUND) << what << ": working memory held at once";
    EXPECT_EQ(platformLocalBytesInUse(), 0u) << what << ": working memory not freed";
#else
    (void)what;
#endif
}

TEST(MemoryBound, HostileHeadersStayWithinTheBound)
{
    FAULTS_NEED_HOOKS();
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    std::vector<Hostile> cases = hostileHeaders();
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = fixture::buildBmp(c.file);
        TempDir dir;
        const std::string path = dir.path("hostile.bmp");
        writeFile(path, file);
        FileRecordBlock record(path);
        // The widest rectangle the host may ask for, a few rows high.
        const int32_t width = c.hostBits == 1 ? 32384 : 4048;
        HostImage image(width, 4, c.hostBits);
        ProgressRecord quiet{};
        armFault(Fault{});
        const int32_t code = m.READBITMAP(record.handle(), &image.desc, &quiet);
        expectWithinBound("READBITMAP");
        EXPECT_TRUE(code == RESULT_OK || code == ERR_BAD_FORMAT || code == ERR_BAD_DEPTH ||
                    code == ERR_BAD_COMPRESSION)
            << codeText(code);
        BitmapInfoRecord info{};
        armFault(Fault{});
        m.GETBITMAPINFO(record.handle(), &info);
        expectWithinBound("GETBITMAPINFO");
    }
}

TEST(MemoryBound, TheLargestReadBufferStaysWithinTheBound)
{
    FAULTS_NEED_HOOKS();
    const ReadOutcome o = runRead(widestLongRow(), HostShape{4048, 1, 8, 0, 0, 4047, 0});
    EXPECT_EQ(o.code, RESULT_OK) << codeText(o.code);
    EXPECT_EQ(o.calls.alloc, 2u) << "work buffer, palette table: no read area grows";
    EXPECT_EQ(o.memory.largest, 65536u + 32764u + 64u) << "the read area beside the widest decode area";
    EXPECT_LE(o.memory.largest, REQUEST_BOUND);
    EXPECT_LE(o.memory.peak, PEAK_BOUND);
    EXPECT_EQ(o.memory.inUse, 0u);
}

// The same file into a 24-bit image: the colour table is held beside the
// work buffer, and the table is read twice (before the rows, and for the
// host's palette buffer after them).
TEST(MemoryBound, TheLargestReadIntoTwentyFourBitsStaysWithinTheBound)
{
    FAULTS_NEED_HOOKS();
    const ReadOutcome o = runRead(widestLongRow(), HostShape{4048, 1, 24, 0, 0, 4047, 0});
    EXPECT_EQ(o.code, RESULT_OK) << codeText(o.code);
    EXPECT_EQ(o.calls.alloc, 4u) << "colour table, its read, work buffer, palette table";
    EXPECT_EQ(o.memory.peak, 65536u + 32764u + 64u + 1024u) << "the colour table held beside the work buffer";
    EXPECT_LE(o.memory.largest, REQUEST_BOUND);
    EXPECT_LE(o.memory.peak, PEAK_BOUND);
    EXPECT_EQ(o.memory.inUse, 0u);
}

TEST(MemoryBound, WidestWritesAndFillsStayWithinTheBound)
{
    FAULTS_NEED_HOOKS();
    const WriteShape writes[] = {
        {4048, 2, 24, 0, 0, 4047, 1},
        {32384, 2, 1, 0, 0, 32383, 1},
        {4048, 2, 8, 0, 0, 4047, 1},
    };
    for (const WriteShape& w : writes) {
        SCOPED_TRACE(std::to_string(w.width) + " x " + std::to_string(w.bitCount));
        const WriteOutcome o = runWrite(w);
        EXPECT_EQ(o.code, RESULT_OK) << codeText(o.code);
        EXPECT_LE(o.memory.largest, REQUEST_BOUND);
        EXPECT_LE(o.memory.peak, PEAK_BOUND);
        EXPECT_EQ(o.memory.inUse, 0u);
    }
    HostImage image(32384, 2, 1);
    armFault(Fault{});
    EXPECT_EQ(loadedModule().zeroimage(1, &image.desc), RESULT_OK);
    expectWithinBound("zeroimage");
}

}  // namespace
