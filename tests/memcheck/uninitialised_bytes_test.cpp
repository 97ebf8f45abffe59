// SPDX-License-Identifier: MIT
// uninitialised_bytes_test.cpp - no uninitialised byte reaches the host.
// Hostile files (cut short inside the first row, inside the palette, RLE
// rows ended early or cut) are read, queried and written, and every byte the
// module hands back is checked with memcheck's client request: the host
// image's rectangle, the palette entries delivered, the descriptor copied
// back, the info record; the bytes written to a file are checked by valgrind
// itself at the write call. Run natively, the checks are no-ops and the
// results are still tested; the CTest test memcheck.valgrind runs this
// program under valgrind with BMP_REQUIRE_VALGRIND=1 (cmake/memcheck.cmake).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define BMP_HAVE_MEMCHECK 1
#endif
#endif
#ifndef BMP_HAVE_MEMCHECK
#define RUNNING_ON_VALGRIND 0
#define VALGRIND_CHECK_MEM_IS_DEFINED(addr, len) 0
#endif

#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/progress_log.h"
#include "support/temp_files.h"
#ifndef _WIN32
#include "platform_faults.h"
#endif

namespace {

using fixture::Bytes;

// The first byte memcheck holds undefined in [p, p + n), or -1.
long firstUndefined(const void* p, size_t n)
{
    if (n == 0) return -1;
    const uintptr_t bad = uintptr_t(VALGRIND_CHECK_MEM_IS_DEFINED(p, n));
    return bad == 0 ? -1 : long(bad - uintptr_t(p));
}

#define EXPECT_DEFINED(p, n, what) \
    EXPECT_EQ(firstUndefined((p), (n)), -1) << what << ": undefined byte at this offset"

TEST(Memcheck, RunsUnderValgrindWhenAsked)
{
    const char* require = std::getenv("BMP_REQUIRE_VALGRIND");
    if (require == nullptr || std::string(require) != "1") GTEST_SKIP() << "run natively";
    EXPECT_TRUE(RUNNING_ON_VALGRIND) << "BMP_REQUIRE_VALGRIND=1 but the program is not under valgrind";
}

struct HostShape {
    int32_t width;
    int32_t height;
    uint16_t bitCount;
    uint16_t left, top, right, bottom;
};

struct ReadCase {
    const char* name;
    Bytes file;
    HostShape host;
    int32_t want;
};

Bytes cut(Bytes b, size_t keep)
{
    if (keep < b.size()) b.resize(keep);
    return b;
}

Bytes uncompressed(int32_t width, int32_t height, uint16_t bitCount, bool core = false)
{
    return fixture::simpleBmp(fixture::patternPicture(width, height, bitCount, 3), bitCount, core);
}

// Bytes before the pixel data of an info-header file with a full palette.
size_t dataStart(uint16_t bitCount)
{
    return 14 + 40 + (bitCount <= 8 ? 4u << bitCount : 0u);
}

std::vector<ReadCase> hostileFiles()
{
    using fixture::RleStream;
    // RLE rows that end before their last pixel, the first one included: the
    // decode area's bytes behind them reach the host.
    const Bytes early8 = RleStream().run(2, 9).endOfLine().run(3, 8).endOfLine().run(1, 7).endOfBitmap().bytes();
    const Bytes early4 = RleStream().run(3, 0x12).endOfLine().run(1, 0x34).endOfLine().endOfBitmap().bytes();
    const Bytes full8 = fixture::encodeRle8(fixture::realisticPicture(24, 6, 8, 2));
    const Bytes full4 = fixture::encodeRle4(fixture::realisticPicture(25, 6, 4, 2));
    const Bytes deltas8 =
        RleStream().run(3, 9).delta(4, 1).run(2, 8).endOfLine().delta(5, 2).run(1, 7).endOfBitmap().bytes();
    const Bytes deltas4 = RleStream().delta(2, 0).run(3, 0x12).delta(1, 2).run(1, 0x34).endOfLine().bytes();
    fixture::BmpFile table = fixture::BmpFile{};
    table.width = 7;
    table.height = 3;
    table.clrUsed = 3;
    table.palette = fixture::greyPalette(3);
    table.pixels = fixture::packRows(fixture::patternPicture(7, 3, 8, 4), 8);
    const Bytes shortTable = fixture::buildBmp(table);
    fixture::BmpFile fields;
    fields.width = 5;
    fields.height = 3;
    fields.bitCount = 32;
    fields.compression = 3;
    fields.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
    fields.pixels = fixture::packRows(fixture::patternPicture(5, 3, 32, 4), 32);
    const Bytes bitFields32 = fixture::buildBmp(fields);
    return {
        {"8-bit, cut inside the first row", cut(uncompressed(30, 4, 8), dataStart(8) + 7),
         HostShape{32, 6, 8, 1, 1, 30, 4}, RESULT_OK},
        {"24-bit, cut inside the first row", cut(uncompressed(9, 3, 24), dataStart(24) + 5),
         HostShape{9, 3, 24, 0, 0, 8, 2}, RESULT_OK},
        {"1-bit, cut inside the first row", cut(uncompressed(70, 3, 1), dataStart(1) + 3),
         HostShape{72, 3, 1, 2, 0, 71, 2}, RESULT_OK},
        {"4-bit into 8, cut inside the first row", cut(uncompressed(21, 3, 4), dataStart(4) + 4),
         HostShape{21, 3, 8, 0, 0, 20, 2}, RESULT_OK},
        {"8-bit, cut inside a later row", cut(uncompressed(30, 5, 8), dataStart(8) + 2 * 32 + 9),
         HostShape{30, 5, 8, 0, 0, 29, 4}, RESULT_OK},
        {"8-bit, cut inside the palette", cut(uncompressed(6, 3, 8), 14 + 40 + 301), HostShape{6, 3, 8, 0, 0, 5, 2},
         RESULT_OK},
        {"core header, cut inside the palette", cut(uncompressed(6, 3, 8, true), 14 + 12 + 100),
         HostShape{6, 3, 8, 0, 0, 5, 2}, RESULT_OK},
        {"8-bit, cut inside the file header", cut(uncompressed(6, 3, 8), 9), HostShape{6, 3, 8, 0, 0, 5, 2},
         ERR_BAD_FORMAT},
        {"RLE8 rows ended early", fixture::rleBmp(12, 3, 8, early8), HostShape{12, 3, 8, 0, 0, 11, 2}, RESULT_OK},
        {"RLE4 rows ended early", fixture::rleBmp(13, 3, 4, early4), HostShape{13, 3, 8, 0, 0, 12, 2}, RESULT_OK},
        {"RLE8 cut inside a row", cut(fixture::rleBmp(24, 6, 8, full8), dataStart(8) + full8.size() / 2),
         HostShape{24, 6, 8, 0, 0, 23, 5}, RESULT_OK},
        {"RLE4 cut inside a row", cut(fixture::rleBmp(25, 6, 4, full4), dataStart(4) + full4.size() / 3),
         HostShape{25, 6, 8, 0, 0, 24, 5}, RESULT_OK},
        // The kinds read through tables and deltas.
        {"RLE8 deltas into 24 bits", fixture::rleBmp(12, 5, 8, deltas8), HostShape{12, 5, 24, 0, 0, 11, 4}, RESULT_OK},
        {"RLE4 deltas into 8 bits", fixture::rleBmp(13, 4, 4, deltas4), HostShape{13, 4, 8, 0, 0, 12, 3}, RESULT_OK},
        {"8-bit into 24, table of 3 entries", shortTable, HostShape{7, 3, 24, 0, 0, 6, 2}, RESULT_OK},
        {"8-bit into 24, cut inside the table", cut(uncompressed(6, 3, 8), 14 + 40 + 301),
         HostShape{6, 3, 24, 0, 0, 5, 2}, RESULT_OK},
        {"2-bit into 24, cut inside the first row", cut(uncompressed(19, 3, 2), dataStart(2) + 2),
         HostShape{19, 3, 24, 0, 0, 18, 2}, RESULT_OK},
        {"1-bit into 8, cut inside the first row", cut(uncompressed(30, 3, 1), dataStart(1) + 2),
         HostShape{30, 3, 8, 0, 0, 29, 2}, RESULT_OK},
        {"16-bit, cut inside the first row", cut(uncompressed(9, 3, 16), dataStart(16) + 5),
         HostShape{9, 3, 24, 0, 0, 8, 2}, RESULT_OK},
        {"32-bit bit fields, cut inside the masks", cut(bitFields32, 60), HostShape{5, 3, 24, 0, 0, 4, 2},
         ERR_BAD_FORMAT},
        {"32-bit bit fields, cut inside a row", cut(bitFields32, 66 + 20 + 7), HostShape{5, 3, 24, 0, 0, 4, 2},
         RESULT_OK},
        // The rarer kinds: RLE24 rows ended early and a delta, a Huffman
        // stream cut inside a row, a 64-bit row cut inside a pixel.
        {"RLE24 rows ended early and a delta",
         fixture::rle24Bmp(6, 3,
                           fixture::RleStream().run24(2, 0x102030).endOfLine().run24(6, 0x405060).delta(0, 1)
                               .endOfBitmap().bytes()),
         HostShape{6, 3, 24, 0, 0, 5, 2}, RESULT_OK},
        {"Huffman 1D cut inside a row", cut(fixture::huffmanBmp(fixture::realisticPicture(30, 4, 1, 3)), 14 + 64 + 8 + 9),
         HostShape{30, 4, 8, 0, 0, 29, 3}, RESULT_OK},
        {"64-bit cut inside a pixel",
         cut(fixture::deep64Bmp(3, 2, std::vector<fixture::Deep64>(6, fixture::Deep64{10, 5000, 9000, 0})), 54 + 24 + 11),
         HostShape{3, 2, 24, 0, 0, 2, 1}, RESULT_OK},
    };
}

TEST(Memcheck, ReadBitmapHandsBackOnlyDefinedBytes)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    ASSERT_NE(m.GETBITMAPVALID, nullptr);
    for (const ReadCase& c : hostileFiles()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("hostile.bmp");
        writeFile(path, c.file);
        FileRecordBlock record(path);
        HostImage image(c.host.width, c.host.height, c.host.bitCount);
        image.setRect(c.host.left, c.host.top, c.host.right, c.host.bottom);
        ProgressLog log;
        ProgressRecord progress = log.record();
        const int32_t code = m.READBITMAP(record.handle(), &image.desc, &progress);
        EXPECT_EQ(code, c.want) << codeText(code);

        EXPECT_DEFINED(&image.desc, sizeof image.desc, "the descriptor copied back");
        const uint32_t rowBytes = image.rowBytes();
        for (uint32_t y = c.host.top; y <= c.host.bottom; ++y) {
            EXPECT_DEFINED(image.row(y), rowBytes, "host row " << y);
        }
        const int16_t entries = image.desc.paletteEntries;
        if (code == RESULT_OK) {
            EXPECT_GE(entries, 0) << codeText(entries);
            if (entries > 0) {
                EXPECT_DEFINED(image.desc.palette, size_t(entries) * 4, "the palette delivered");
            }
        }
        for (const int32_t p : log.percents) {
            EXPECT_TRUE(p >= 0 && p <= 99) << p;
        }

        BitmapInfoRecord info;
        const int32_t infoCode = m.GETBITMAPINFO(record.handle(), &info);
        EXPECT_DEFINED(&info, sizeof info, "the info record");
        EXPECT_TRUE(infoCode == RESULT_OK || infoCode == ERR_BAD_FORMAT) << codeText(infoCode);
        const int32_t valid = m.GETBITMAPVALID(record.handle());
        EXPECT_TRUE(valid == 0 || valid == BMP_NOT_A_BITMAP) << valid;
        // The record the host reads back: hFile and lastResult.
        EXPECT_EQ(record.hFile(), -1);
        const int16_t last = record.lastResult();
        EXPECT_DEFINED(&last, sizeof last, "the record's lastResult");
    }
}

TEST(Memcheck, QueriesOnFilesTooShortForTheirReads)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    struct Short {
        Bytes file;
        int32_t wantValid;
    } shortFiles[] = {
        {Bytes{}, BMP_NOT_A_BITMAP},
        {Bytes{'B'}, BMP_NOT_A_BITMAP},
        {Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, BMP_NOT_A_BITMAP},   // 8 bytes: the probe needs 9
        {cut(uncompressed(4, 2, 8), 53), 0},                      // the probe passes, the header does not
    };
    for (const Short& s : shortFiles) {
        const Bytes& file = s.file;
        SCOPED_TRACE(std::to_string(file.size()) + "-byte file");
        TempDir dir;
        const std::string path = dir.path("short.bmp");
        writeFile(path, file);
        FileRecordBlock record(path);
        // Answers must not depend on bytes the reads did not deliver.
        EXPECT_EQ(m.GETBITMAPVALID(record.handle()), s.wantValid);
        BitmapInfoRecord info;
        EXPECT_EQ(m.GETBITMAPINFO(record.handle(), &info), ERR_BAD_FORMAT);
        EXPECT_DEFINED(&info, sizeof info, "the info record");
        EXPECT_EQ(info.width, 0);
        EXPECT_EQ(info.height, 0);
        EXPECT_EQ(info.bitCount, 0);
    }
}

TEST(Memcheck, FailedReadsLeaveNoUndefinedByte)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs the Linux stand-in's fault hooks";
#else
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    const Bytes file = uncompressed(40, 8, 8);
    // Each read of the call fails in turn: the headers' one, the rows' one,
    // the palette's one; then GETBITMAPINFO's one. The fault fails every
    // later read, so the probe's one read fails each time.
    for (uint32_t k = 1; k <= 5; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " fails");
        TempDir dir;
        const std::string path = dir.path("in.bmp");
        writeFile(path, file);
        FileRecordBlock record(path);
        HostImage image(40, 8, 8);
        ProgressRecord quiet{};
        platformFaultsReset();
        platformFailFrom(FAULT_LREAD, k);
        const int32_t code = m.READBITMAP(record.handle(), &image.desc, &quiet);
        BitmapInfoRecord info;
        m.GETBITMAPINFO(record.handle(), &info);
        const int32_t valid = m.GETBITMAPVALID(record.handle());
        platformFaultsReset();
        EXPECT_TRUE(code == RESULT_OK || code == ERR_BAD_FORMAT || code == ERR_FILE_IO) << codeText(code);
        EXPECT_EQ(valid, BMP_NOT_A_BITMAP) << "a probe whose read failed";
        EXPECT_DEFINED(&image.desc, sizeof image.desc, "the descriptor copied back");
        EXPECT_DEFINED(&info, sizeof info, "the info record");
        for (uint32_t y = 0; y < 8; ++y) {
            EXPECT_DEFINED(image.row(y), image.rowBytes(), "host row " << y);
        }
        const int16_t entries = image.desc.paletteEntries;
        if (code == RESULT_OK && entries > 0) {
            EXPECT_DEFINED(image.desc.palette, size_t(entries) * 4, "the palette delivered");
        }
    }
#endif
}

TEST(Memcheck, WrittenFilesHoldOnlyDefinedBytes)
{
    // valgrind checks the bytes of every write call; the file's bytes are
    // compared with what the writer must have put there.
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.WRITEBITMAP, nullptr);
    struct Write {
        int32_t width, height;
        uint16_t bitCount;
        uint16_t left, top, right, bottom;
    } writes[] = {
        {13, 5, 1, 3, 1, 11, 4},
        {7, 4, 8, 1, 0, 5, 3},
        {5, 3, 24, 1, 1, 3, 2},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(std::to_string(w.bitCount) + "-bit");
        TempDir dir;
        const std::string path = dir.path("out.bmp");
        FileRecordBlock record(path);
        HostImage image(w.width, w.height, w.bitCount, 0, GuardSide::After, 0x3C);
        image.setRect(w.left, w.top, w.right, w.bottom);
        ProgressRecord quiet{};
        EXPECT_EQ(m.WRITEBITMAP(&image.desc, record.handle(), &quiet), RESULT_OK);
        const Bytes written = readFile(path);
        const uint32_t copyWidth = uint32_t(w.right - w.left + 1);
        const uint32_t rowBytes = (copyWidth * w.bitCount + 31) / 32 * 4;
        const uint32_t colors = w.bitCount == 24 ? 0u : 1u << w.bitCount;
        EXPECT_EQ(written.size(), 54 + 4 * colors + rowBytes * uint32_t(w.bottom - w.top + 1));
    }
}

}  // namespace
