// SPDX-License-Identifier: MIT
// read_faults_test.cpp - reads that fail (the stand-in's _lread hook, every
// read in turn) or end early (files cut at every chunk boundary of the read
// area, and around it): READBITMAP answers RESULT_OK with the whole rows the
// file delivered stored, the row it delivered in part stored as far as its
// whole pixels go, the rest of that row and the rows after it as the host
// had them, and nothing outside the rectangle touched. A seek to the pixel
// data that fails reads no row. A read opens the file once (counted at
// _lopen), and a failed open reads nothing. Linux builds only.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/faults/faults_harness.h"

using namespace faults;

namespace {

// An 8-bit file 4000 pixels wide and 40 rows high (160000 bytes of rows,
// three refills of the 65536-byte read area, 16 whole rows each), read into
// a rectangle one pixel in from every side of a larger image.
constexpr int32_t WIDTH = 4000;
constexpr int32_t ROWS = 40;
constexpr uint32_t ROW_BYTES = 4000;
constexpr uint32_t READ_AREA = 65536;
const HostShape HOST{WIDTH + 10, ROWS + 4, 8, 5, 2, WIDTH + 4, ROWS + 1};
constexpr uint32_t HEADERS_AND_PALETTE = 14 + 40 + 1024;

// Bytes of pixel data delivered after each read of the row loop, by the
// refill rule: the area is refilled when the next row is not wholly in it,
// the unread bytes moved to its front and the rest filled up to the last
// whole row the area holds.
std::vector<uint32_t> deliveredAfterEachRead(uint32_t dataBytes)
{
    std::vector<uint32_t> after;
    const uint32_t fill = READ_AREA / ROW_BYTES * ROW_BYTES;
    uint32_t readPos = 0, waiting = 0, refillAt = 0, delivered = 0;
    for (int32_t row = 0; row < ROWS; ++row) {
        if (readPos >= refillAt) {
            const uint32_t keep = waiting > readPos ? waiting - readPos : 0;
            const uint32_t got = std::min(fill - keep, dataBytes - delivered);
            delivered += got;
            after.push_back(delivered);
            waiting = keep + got;
            if (waiting == 0) break;
            refillAt = waiting >= ROW_BYTES ? waiting - ROW_BYTES + 1 : waiting;
            readPos = 0;
        }
        readPos += ROW_BYTES;
    }
    return after;
}

// With `delivered` bytes of rows in: the whole rows are stored, the next row
// holds the delivered part of its bytes, the rows after it are untouched.
void expectRowsOf(const ReadOutcome& o, const ReadOutcome& full, uint32_t delivered)
{
    const uint32_t whole = delivered / ROW_BYTES;
    const uint32_t partBytes = delivered % ROW_BYTES;
    for (uint32_t y = 0; y < uint32_t(o.rows); ++y) {
        const auto have = rowOf(o.pixels, o, y);
        const auto was = rowOf(o.before, o, y);
        const auto want = rowOf(full.pixels, o, y);
        const bool inRect = y >= HOST.top && y <= HOST.bottom;
        const uint32_t k = HOST.bottom - y;   // file row stored in host row y
        if (inRect && k < whole) {
            EXPECT_EQ(have, want) << "host row " << y << ": a whole row the file delivered";
        } else if (inRect && k == whole && partBytes > 0) {
            // The delivered pixels are the file's; the rest of the row keeps
            // what the host had, and so does everything outside the rectangle.
            const auto from = ptrdiff_t(HOST.left);
            EXPECT_TRUE(
                std::equal(have.begin() + from, have.begin() + from + ptrdiff_t(partBytes), want.begin() + from))
                << "host row " << y << ": the " << partBytes << " bytes delivered";
            EXPECT_TRUE(std::equal(have.begin(), have.begin() + from, was.begin()) &&
                        std::equal(have.begin() + from + ptrdiff_t(partBytes), have.end(),
                                   was.begin() + from + ptrdiff_t(partBytes)))
                << "host row " << y << ": bytes past the delivered ones changed";
        } else {
            EXPECT_EQ(have, was) << "host row " << y << ": no data came for it";
        }
    }
}

TEST(ReadFaults, EveryReadFailedInTurn)
{
    FAULTS_NEED_HOOKS();
    const Bytes file = fileOf(WIDTH, ROWS, 8);
    const ReadOutcome full = runRead(file, HOST);
    ASSERT_EQ(full.code, RESULT_OK) << codeText(full.code);
    const std::vector<uint32_t> delivered = deliveredAfterEachRead(ROW_BYTES * ROWS);
    // One read of both headers, the row loop's reads, then the palette's
    // table: the headers are read once.
    const uint32_t rowReads = uint32_t(delivered.size());
    ASSERT_EQ(full.calls.read, 1 + rowReads + 1) << "the reads of a whole read";
    for (uint32_t k = 1; k <= full.calls.read; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(full.calls.read) + " fails");
        const ReadOutcome o = runRead(file, HOST, Fault{FAULT_LREAD, k});
        EXPECT_EQ(o.leftInUse, 0u);
        if (k == 1) {
            EXPECT_EQ(o.code, ERR_BAD_FORMAT) << codeText(o.code);
            EXPECT_EQ(o.pixels, o.before);
            EXPECT_EQ(o.paletteEntries, HOST_PALETTE_ENTRIES);
            continue;
        }
        const uint32_t rowRead = k - 1;   // 1-based among the row loop's reads
        if (rowRead <= rowReads) {
            // A failed read is no end of the data: ERR_FILE_IO, the rows
            // before it stay, the palette is left alone.
            EXPECT_EQ(o.code, ERR_FILE_IO) << codeText(o.code);
            expectRowsOf(o, full, rowRead == 1 ? 0 : delivered[rowRead - 2]);
            EXPECT_EQ(o.paletteEntries, HOST_PALETTE_ENTRIES);
            continue;
        }
        // The palette's read fails: the rows are all there, the host's
        // palette buffer stays as it was, and paletteEntries tells why.
        EXPECT_EQ(o.code, RESULT_OK) << codeText(o.code);
        EXPECT_EQ(o.pixels, full.pixels);
        EXPECT_EQ(o.paletteEntries, ERR_FILE_IO) << codeText(o.paletteEntries);
        EXPECT_EQ(o.palette, std::vector<uint8_t>(o.palette.size(), 0xEE));
        EXPECT_EQ(o.flags, HOST_FLAGS & ~1u);
    }
}

// The same for files whose data takes several refills, compressed and not:
// a failed read of their rows, first, middle or last, is ERR_FILE_IO, and
// the host rows are either the file's, for the rows read before it, from the
// bottom up, or the host's own.
TEST(ReadFaults, EveryReadOfRowsFailedInTurn)
{
    FAULTS_NEED_HOOKS();
    fixture::BmpFile rle8;
    rle8.width = 400;
    rle8.height = 600;
    rle8.bitCount = 8;
    rle8.compression = BI_RLE8;
    rle8.palette = fixture::greyPalette(256);
    rle8.pixels = fixture::encodeRle8(fixture::patternPicture(400, 600, 8, 9));
    std::vector<fixture::Deep64> deep;
    for (uint32_t i = 0; i < 200u * 200u; ++i) deep.push_back({int16_t(i % 8193), int16_t(i % 77), int16_t(i % 5000), 0});
    struct Case {
        const char* name;
        Bytes file;
        HostShape host;
    };
    const Case cases[] = {
        {"RLE8", fixture::buildBmp(rle8), HostShape{400, 600, 8, 0, 0, 399, 599}},
        {"RLE24", fixture::rle24Bmp(fixture::patternPicture(300, 300, 24, 4)), HostShape{300, 300, 24, 0, 0, 299, 299}},
        {"Huffman 1D", fixture::huffmanBmp(fixture::patternPicture(4000, 300, 1, 6)),
         HostShape{4000, 300, 8, 0, 0, 3999, 299}},
        {"64-bit", fixture::deep64Bmp(200, 200, deep), HostShape{200, 200, 24, 0, 0, 199, 199}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t rows = uint32_t(c.host.height);
        const ReadOutcome full = runRead(c.file, c.host);
        ASSERT_EQ(full.code, RESULT_OK) << codeText(full.code);
        // The headers' read, the rows' reads, and a palette's one.
        const bool palette = c.host.bitCount != 24 || std::string(c.name) == "RLE8";
        const uint32_t rowReads = full.calls.read - 1 - (palette ? 1u : 0u);
        ASSERT_GE(rowReads, 3u) << "the data takes several refills";
        uint32_t storedBefore = 0;
        for (uint32_t k = 2; k < 2 + rowReads; ++k) {
            SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(full.calls.read) + " fails");
            const ReadOutcome o = runRead(c.file, c.host, Fault{FAULT_LREAD, k});
            EXPECT_EQ(o.code, ERR_FILE_IO) << codeText(o.code);
            EXPECT_EQ(o.leftInUse, 0u);
            EXPECT_EQ(o.paletteEntries, HOST_PALETTE_ENTRIES);
            uint32_t stored = 0;
            while (stored < rows && rowOf(o.pixels, o, rows - 1 - stored) == rowOf(full.pixels, o, rows - 1 - stored)) {
                ++stored;
            }
            for (uint32_t y = 0; y + stored < rows; ++y) {
                EXPECT_EQ(rowOf(o.pixels, o, y), rowOf(o.before, o, y)) << "host row " << y;
            }
            EXPECT_LT(stored, rows);
            EXPECT_GE(stored, storedBefore) << "a later failure stored fewer rows";
            if (k > 2) {
                EXPECT_GT(stored, 0u);
            }
            storedBefore = stored;
        }
    }
}

TEST(ReadFaults, DataEndingAtEveryChunkBoundary)
{
    FAULTS_NEED_HOOKS();
    const Bytes file = fileOf(WIDTH, ROWS, 8);
    const ReadOutcome full = runRead(file, HOST);
    ASSERT_EQ(full.code, RESULT_OK) << codeText(full.code);
    std::vector<uint32_t> cuts = {0, 1, ROW_BYTES - 1, ROW_BYTES, ROW_BYTES + 1, ROW_BYTES * ROWS - 1};
    for (uint32_t d : deliveredAfterEachRead(ROW_BYTES * ROWS)) {
        for (uint32_t c : {d - 1, d, d + 1}) {
            if (c < ROW_BYTES * ROWS) cuts.push_back(c);
        }
    }
    for (uint32_t cut : cuts) {
        SCOPED_TRACE("pixel data cut after " + std::to_string(cut) + " bytes");
        Bytes shorter = file;
        shorter.resize(HEADERS_AND_PALETTE + cut);
        const ReadOutcome o = runRead(shorter, HOST);
        EXPECT_EQ(o.code, RESULT_OK) << codeText(o.code);
        expectRowsOf(o, full, cut);
        EXPECT_EQ(o.paletteEntries, 256);
        EXPECT_EQ(o.palette, full.palette);
        EXPECT_EQ(o.leftInUse, 0u);
    }
}

// The reads before the rows that the new kinds add, failed in turn: a 16- or
// 32-bit file's masks (the read is refused with ERR_BAD_FORMAT, as a header
// that cannot be read, nothing stored), a palette file's colour table for a
// 24-bit image (ERR_FILE_IO, nothing stored). A failed read of the pixels is
// ERR_FILE_IO; a failed read of the palette for the host leaves the rows and
// puts ERR_FILE_IO into paletteEntries. A fault fails its call and every
// later one of its kind, and no memory is kept.
TEST(ReadFaults, MasksAndColourTableReadsFailedInTurn)
{
    FAULTS_NEED_HOOKS();
    const Bytes fields = bitFieldsFile(32, {0xFF000000, 0x00FF0000, 0x0000FF00});
    struct Case {
        const char* name;
        Bytes file;
        HostShape host;
        uint32_t tableRead;   // the read before the rows: masks or colour table
        bool masks;
    };
    const Case cases[] = {
        {"32-bit bit fields", fields, HostShape{6, 3, 24, 0, 0, 5, 2}, 2, true},
        {"4-bit into 24 bits", fileOf(7, 3, 4), HostShape{7, 3, 24, 0, 0, 6, 2}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadOutcome full = runRead(c.file, c.host);
        ASSERT_EQ(full.code, RESULT_OK) << codeText(full.code);
        for (uint32_t k = 1; k <= full.calls.read; ++k) {
            SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(full.calls.read) + " fails");
            const ReadOutcome o = runRead(c.file, c.host, Fault{FAULT_LREAD, k});
            EXPECT_EQ(o.leftInUse, 0u);
            if (k == 1 || (c.masks && k == c.tableRead)) {
                EXPECT_EQ(o.code, ERR_BAD_FORMAT) << codeText(o.code);
                EXPECT_EQ(o.pixels, o.before);
                EXPECT_EQ(o.paletteEntries, HOST_PALETTE_ENTRIES);
            } else if (k == c.tableRead) {
                EXPECT_EQ(o.code, ERR_FILE_IO) << codeText(o.code);
                EXPECT_EQ(o.pixels, o.before);
                EXPECT_EQ(o.paletteEntries, HOST_PALETTE_ENTRIES);
            } else if (k < full.calls.read || c.masks) {
                // The rows' read (a 16- or 32-bit file has no palette read).
                EXPECT_EQ(o.code, ERR_FILE_IO) << codeText(o.code);
                EXPECT_EQ(o.pixels, o.before);
            } else {
                EXPECT_EQ(o.code, RESULT_OK) << codeText(o.code);
                EXPECT_EQ(o.pixels, full.pixels);
                EXPECT_EQ(o.paletteEntries, ERR_FILE_IO) << codeText(o.paletteEntries);
            }
        }
    }
}

// One open a read, counted at _lopen: the headers, what the rows need before
// the first one (masks, colour table), the pixels and the palette for the
// host all come through it, whatever the file and host depth, with or
// without a palette buffer, and it ends in the read's one close. The
// queries open once each too. The host's file was closed to begin with.
TEST(ReadFaults, OneOpenAReadWhateverTheDepth)
{
    FAULTS_NEED_HOOKS();
    struct Case {
        const char* name;
        Bytes file;
        uint16_t hostBits;
        bool paletteBuffer;
    };
    const Case cases[] = {
        {"1-bit into 1", fileOf(7, 3, 1), 1, true},
        {"1-bit into 24", fileOf(7, 3, 1), 24, true},
        {"4-bit into 8", fileOf(7, 3, 4), 8, true},
        {"8-bit into 8", fileOf(7, 3, 8), 8, true},
        {"8-bit into 8, no palette buffer", fileOf(7, 3, 8), 8, false},
        {"8-bit into 24: the colour table, then the palette", fileOf(7, 3, 8), 24, true},
        {"16-bit bit fields", bitFieldsFile(16, {0xF800, 0x07E0, 0x001F}), 24, true},
        {"32-bit bit fields", bitFieldsFile(32, {0xFF000000, 0x00FF0000, 0x0000FF00}), 24, true},
        {"24-bit standard bit fields", bitFieldsFile(24, {0x00FF0000, 0x0000FF00, 0x000000FF}), 24, true},
        {"24-bit: no palette", fileOf(7, 3, 24), 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadOutcome o = runRead(c.file, HostShape{7, 3, c.hostBits, 0, 0, 5, 2}, Fault{}, -1, c.paletteBuffer);
        ASSERT_EQ(o.code, RESULT_OK) << codeText(o.code);
        EXPECT_EQ(o.calls.open, 1u) << "opens of one read";
        EXPECT_EQ(o.calls.close, 1u);
        EXPECT_EQ(o.calls.create, 0u);
    }
    const ModuleExports& m = loadedModule();
    TempDir dir;
    const std::string path = dir.path("query.bmp");
    writeFile(path, fileOf(7, 3, 8));
    FileRecordBlock record(path);
    BitmapInfoRecord info{};
    armFault(Fault{});
    EXPECT_EQ(m.GETBITMAPINFO(record.handle(), &info), RESULT_OK);
    EXPECT_EQ(callsSinceArm().open, 1u) << "GETBITMAPINFO";
    armFault(Fault{});
    EXPECT_EQ(m.GETBITMAPVALID(record.handle()), RESULT_OK);
    EXPECT_EQ(callsSinceArm().open, 1u) << "GETBITMAPVALID";
}

// A failed open is the read's only open: ERR_OPEN_FAILED, nothing read,
// stored or closed, the host's palette fields left alone.
TEST(ReadFaults, FailedOpenReadsNothing)
{
    FAULTS_NEED_HOOKS();
    const ReadOutcome o = runRead(fileOf(7, 3, 8), HostShape{7, 3, 8, 0, 0, 6, 2}, Fault{FAULT_LOPEN, 1});
    EXPECT_EQ(o.code, ERR_OPEN_FAILED) << codeText(o.code);
    EXPECT_EQ(o.calls.open, 1u) << "the open was tried again";
    EXPECT_EQ(o.calls.read, 0u);
    EXPECT_EQ(o.calls.close, 0u);
    EXPECT_EQ(o.pixels, o.before);
    EXPECT_EQ(o.paletteEntries, HOST_PALETTE_ENTRIES);
    EXPECT_EQ(o.flags, HOST_FLAGS);
    EXPECT_EQ(o.leftInUse, 0u);
}

TEST(ReadFaults, FailedSeekToThePixelDataReadsNoRow)
{
    FAULTS_NEED_HOOKS();
    const Bytes file = fileOf(WIDTH, ROWS, 8);
    // The first seek of a read is the row loop's, to the pixel data. A
    // failed seek is a failed read: ERR_FILE_IO.
    const ReadOutcome o = runRead(file, HOST, Fault{FAULT_LLSEEK, 1});
    EXPECT_EQ(o.code, ERR_FILE_IO) << codeText(o.code);
    EXPECT_EQ(o.pixels, o.before) << "rows taken from the wrong place";
    EXPECT_EQ(o.leftInUse, 0u);
}

}  // namespace
