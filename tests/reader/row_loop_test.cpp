// SPDX-License-Identifier: MIT
// The row loop through readBitmapInto: where rows land (10 x 6 into a 16 x 8
// image, rectangles taller, shorter, wider and narrower than the file), every row
// kind at widths that end inside a byte and inside the row pad, data cut
// short, compressed rows that straddle refills or outgrow the read area,
// files wider than the row limits, cancels and the platform's faults. Host
// images sit against guard pages with the tightest stride, so a one-byte
// overrun crashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/pixel_reader.h"
#include "reader/read_area.h"
#include "tests/reader/pixel_reader_harness.h"
#ifndef _WIN32
#include "platform_faults.h"
#endif

using namespace harness;
using fixture::BmpFile;
using fixture::RleStream;

namespace {

// ---- where pixels land ---------------------------------------------------

// Host rows (from the top) whose bytes differ from the fill.
std::vector<int32_t> changedRows(const HostImage& image, uint8_t fill)
{
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < image.rows(); ++y) {
        const uint8_t* r = image.row(uint32_t(y));
        for (uint16_t i = 0; i < image.rowBytes(); ++i) {
            if (r[i] != fill) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

struct PlacementCase {
    const char* name;
    int32_t fileWidth, fileHeight;
    uint16_t bitCount;
    HostImageShape host;
    std::vector<int32_t> wantProgress;
    std::vector<int32_t> wantRows;   // host rows that receive file rows
};

HostImageShape imageShape(int32_t w, int32_t h, uint16_t bits, uint16_t l, uint16_t t, uint16_t r, uint16_t b,
               uint16_t rowBytes = 0, GuardSide side = GuardSide::After)
{
    HostImageShape s;
    s.width = w;
    s.height = h;
    s.bitCount = bits;
    s.rowBytes = rowBytes;
    s.side = side;
    s.left = l;
    s.top = t;
    s.right = r;
    s.bottom = b;
    return s;
}

TEST(RowLoop, PlacesRowsAndReportsProgress)
{
    const std::vector<int32_t> sixRows = {0, 16, 33, 50, 66, 83};
    const std::vector<int32_t> fiveRows = {0, 20, 40, 60, 80};
    std::vector<int32_t> fifteen;
    for (int32_t y = 0; y < 15; ++y) fifteen.push_back(y);
    const PlacementCase cases[] = {
        // An 8-bit file 10 x 6 into left 2, top 1, right 11, bottom 5 of a
        // 16 x 8 image: its bottom row is passed over, the others fill rows
        // 5 up to 1.
        {"10 x 6 into columns 2-11, rows 1-5 of 16 x 8", 10, 6, 8, imageShape(16, 8, 8, 2, 1, 11, 5), fiveRows,
         {1, 2, 3, 4, 5}},
        // Rows 1 to 8 of a taller image: the picture sits on row 8, rows 1
        // and 2 keep their content.
        {"10 x 6 into columns 2-11, rows 1-8 of 16 x 10", 10, 6, 8, imageShape(16, 10, 8, 2, 1, 11, 8), sixRows,
         {3, 4, 5, 6, 7, 8}},
        {"rectangle wider than the file", 10, 6, 8, imageShape(20, 8, 8, 2, 1, 17, 5), fiveRows, {1, 2, 3, 4, 5}},
        {"rectangle narrower than the file", 10, 6, 8, imageShape(16, 8, 8, 2, 1, 5, 5), fiveRows, {1, 2, 3, 4, 5}},
        {"one pixel", 10, 6, 8, imageShape(16, 8, 8, 7, 4, 7, 4), {0}, {4}},
        {"top-down host image", 10, 6, 8, imageShape(16, -8, 8, 2, 1, 11, 5), fiveRows, {1, 2, 3, 4, 5}},
        {"whole image, no row pad, guard after", 10, 6, 24, imageShape(10, 6, 24, 0, 0, 9, 5, 30), sixRows,
         {0, 1, 2, 3, 4, 5}},
        {"whole top-down image, no row pad, guard before", 10, 6, 24,
         imageShape(10, -6, 24, 0, 0, 9, 5, 30, GuardSide::Before), sixRows, {0, 1, 2, 3, 4, 5}},
        {"1-bit file from column 3", 13, 4, 1, imageShape(24, 4, 1, 3, 0, 20, 3, 3), {0, 25, 50, 75}, {0, 1, 2, 3}},
        // Data that ends right after the last row: every row comes from its
        // own bytes, the top one included.
        {"4-bit 40 x 15, nothing behind the last row", 40, 15, 4, imageShape(40, 15, 8, 0, 0, 39, 14, 40),
         progressFor(15), fifteen},
    };
    Reader reader;
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture pic = fixture::patternPicture(c.fileWidth, c.fileHeight, c.bitCount, 7);
        HostImage have = makeImage(c.host);
        HostImage want = makeImage(c.host);
        placePicture(want, pic);
        ProgressLog log;
        const int16_t result = reader.read(fileOf(pic, c.bitCount), have, &log);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(log.percents, c.wantProgress) << "have " << listText(log.percents);
        EXPECT_EQ(changedRows(have, c.host.fill), c.wantRows) << "have " << listText(changedRows(have, c.host.fill));
    }
}

// ---- the six row kinds ---------------------------------------------------

struct Kind {
    const char* name;
    uint16_t bitCount;
    uint32_t compression;
};

TEST(RowLoop, EveryRowKindAtEveryWidth)
{
    const Kind kinds[] = {
        {"1-bit", 1, BI_RGB}, {"4-bit", 4, BI_RGB}, {"8-bit", 8, BI_RGB},
        {"24-bit", 24, BI_RGB}, {"RLE4", 4, BI_RLE4}, {"RLE8", 8, BI_RLE8},
    };
    Reader reader;
    for (const Kind& k : kinds) {
        const uint16_t hostBits = hostDepthFor(k.bitCount);
        for (int32_t w = 1; w <= 40; ++w) {
            for (int32_t h : {1, 4}) {
                // Noise for odd widths, flat areas (long RLE runs) for even ones.
                const Picture pic = (w % 2 != 0) ? fixture::patternPicture(w, h, k.bitCount, uint32_t(w))
                                                 : fixture::realisticPicture(w, h, k.bitCount, uint32_t(w));
                const Bytes file = fileOf(pic, k.bitCount, k.compression);
                const uint16_t exact = exactRowBytes(w + 9, hostBits);
                const HostImageShape shapes[] = {
                    // The whole image, stride without pad, guard page behind.
                    wholeImage(w, h, hostBits),
                    // A top-down image, guard page before, rectangle wider and
                    // taller than the file.
                    imageShape(w + 9, -(h + 3), hostBits, 3, 1, uint16_t(w + 6), uint16_t(h + 2), exact,
                               GuardSide::Before),
                    // Narrower and shorter than the file, from column w / 3.
                    imageShape(w, h, hostBits, uint16_t(w / 3), uint16_t(h / 2), uint16_t(w - 1), uint16_t(h - 1),
                         exactRowBytes(w, hostBits)),
                };
                for (const HostImageShape& s : shapes) {
                    SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(w) + " height " +
                                 std::to_string(h) + " rect " + std::to_string(s.left) + "," +
                                 std::to_string(s.top) + ".." + std::to_string(s.right) + "," +
                                 std::to_string(s.bottom) + " host height " + std::to_string(s.height));
                    HostImage have = makeImage(s);
                    HostImage want = makeImage(s);
                    placePicture(want, pic);
                    ProgressLog log;
                    const int16_t result = reader.read(file, have, &log);
                    ASSERT_EQ(result, RESULT_OK) << codeText(result);
                    ASSERT_TRUE(sameImage(have, want));
                    const uint32_t rectRows = uint32_t(s.bottom - s.top + 1);
                    ASSERT_EQ(log.percents, progressFor(std::min(rectRows, uint32_t(h))))
                        << "have " << listText(log.percents);
                }
            }
        }
    }
}

// ---- uncompressed data cut short -------------------------------------------

struct CutCase {
    const char* name;
    int32_t width, height;
    uint16_t bitCount;
    size_t keep;   // pixel bytes left in the file
    // Pixels each file row stores (j = 0 is the file's first, the picture's
    // bottom): the whole pixels the file holds of it. The rest of a row that
    // is cut short, and every row after it, keeps what the host had there,
    // whatever the read area held and however the file's bytes came in.
    std::vector<int32_t> wantPixels;
};

TEST(RowLoop, UncompressedDataCutShort)
{
    const CutCase cases[] = {
        {"no pixel data", 100, 3, 8, 0, {0, 0, 0}},
        {"cut inside the first row", 100, 3, 8, 1, {1, 0, 0}},
        {"cut inside the second row", 100, 3, 8, 150, {100, 50, 0}},
        {"cut inside the pad of the second row", 99, 3, 8, 100 + 99, {99, 99, 0}},
        // 16 rows of 4000 bytes a refill: the cut row comes after one, where
        // the area still holds the first refill's rows behind its bytes.
        {"cut inside a row after a refill", 4000, 20, 8, 16 * 4000 + 100,
         {4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 100, 0, 0,
          0}},
        // 5000 bytes of a 6000-byte row: 1666 whole pixels, and two bytes of
        // the next one, which is not stored.
        {"24-bit, cut inside a pixel of the last row", 2000, 3, 24, 17000, {2000, 2000, 1666}},
        {"24-bit, cut after one byte", 5, 2, 24, 16 + 1, {5, 0}},
        // 1-bit rows of 16 bytes (100 pixels): 5 bytes hold 40 pixels.
        {"1-bit, cut inside the second row", 100, 3, 1, 16 + 5, {100, 40, 0}},
        // Rows without pad, the host's rows the file's: read straight into
        // the host, where a cut row still keeps the host's pixels past the
        // ones delivered.
        {"1-bit rows of whole words, cut inside the second row", 128, 3, 1, 16 + 5, {128, 40, 0}},
        // 24-bit rows of 3000 bytes, 21 a refill: the first refill's rows go
        // in place, the second's are cut inside a pixel of row 22 (333
        // whole pixels and one byte) and go through the area.
        {"24-bit rows of whole words, cut inside a pixel", 1000, 30, 24, 22 * 3000 + 1000,
         [] {
             std::vector<int32_t> v(30, 0);
             for (int j = 0; j < 22; ++j) v[size_t(j)] = 1000;
             v[22] = 333;
             return v;
         }()},
        {"8-bit rows of whole words, cut inside the 40th row", 64, 60, 8, 39 * 64 + 10,
         [] {
             std::vector<int32_t> v(60, 0);
             for (int j = 0; j < 39; ++j) v[size_t(j)] = 64;
             v[39] = 10;
             return v;
         }()},
    };
    Reader reader;
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture pic = fixture::patternPicture(c.width, c.height, c.bitCount, 3);
        const Bytes pixels = fixture::packRows(pic, c.bitCount);
        const Bytes file = dataFile(c.width, c.height, c.bitCount, BI_RGB,
                                    Bytes(pixels.begin(), pixels.begin() + long(c.keep)));

        const HostImageShape s = wholeImage(c.width, c.height, c.bitCount);
        HostImage want = makeImage(s);
        ASSERT_EQ(c.wantPixels.size(), size_t(c.height));
        for (int32_t j = 0; j < c.height; ++j) {
            const int32_t y = c.height - 1 - j;
            for (int32_t x = 0; x < c.wantPixels[size_t(j)]; ++x) want.setPixel(uint32_t(x), uint32_t(y), pic.at(x, y));
        }
        // With a callback, rows that go straight into the host wait for
        // their reports; without one they need not.
        for (const bool withLog : {false, true}) {
            SCOPED_TRACE(withLog ? "with a progress callback" : "without a callback");
            HostImage have = makeImage(s);
            ProgressLog log;
            dirtyHeap();
            const int16_t result = reader.read(file, have, withLog ? &log : nullptr);
            EXPECT_EQ(result, RESULT_OK) << codeText(result);
            EXPECT_TRUE(sameImage(have, want));
            EXPECT_EQ(have.desc.paletteEntries, c.bitCount <= 8 ? int32_t(1u << c.bitCount) : 0)
                << "the palette is delivered after a short read";
        }
    }
}

// A 4-bit file into an 8-bit host, cut inside a row: the whole pixels its
// bytes hold (two a byte) are stored.
TEST(RowLoop, FourBitDataCutShortStoresTheWholePixelsItHolds)
{
    const Picture pic = fixture::patternPicture(101, 3, 4, 9);
    const Bytes pixels = fixture::packRows(pic, 4);   // rows of 52 bytes
    BmpFile f;
    f.width = 101;
    f.height = 3;
    f.bitCount = 4;
    f.palette = fixture::greyPalette(16);
    f.pixels = Bytes(pixels.begin(), pixels.begin() + 52 + 7);
    const HostImageShape s = wholeImage(101, 3, 8);
    HostImage have = makeImage(s);
    HostImage want = makeImage(s);
    for (int32_t x = 0; x < 101; ++x) want.setPixel(uint32_t(x), 2, pic.at(x, 2));
    for (int32_t x = 0; x < 14; ++x) want.setPixel(uint32_t(x), 1, pic.at(x, 1));
    Reader reader;
    dirtyHeap();
    const int16_t result = reader.read(fixture::buildBmp(f), have);
    EXPECT_EQ(result, RESULT_OK) << codeText(result);
    EXPECT_TRUE(sameImage(have, want));
}

// ---- compressed rows, written code by code ---------------------------------

struct RleCase {
    const char* name;
    uint16_t bitCount;       // 8: RLE8, 4: RLE4
    uint32_t compression;
    int32_t width, height;
    Bytes codes;
    int16_t wantResult;
    std::vector<Bytes> wantRows;   // host rows from the top; empty: untouched
};

Bytes codes(std::initializer_list<uint8_t> b) { return Bytes(b); }

TEST(RowLoop, CompressedRowsCodeByCode)
{
    const Bytes none;
    const RleCase cases[] = {
        // A row ended early by 00 00 has index 0 in its remaining columns,
        // never the pixels of the row decoded before it.
        {"early end of line leaves index 0, not the row before", 8, BI_RLE8, 6, 2,
         codes({6, 0x11, 0, 0, 2, 0x22, 0, 0}), RESULT_OK,
         {{0x22, 0x22, 0, 0, 0, 0}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11}}},
        {"early end of the first row leaves zeros", 8, BI_RLE8, 6, 1, codes({2, 0x33, 0, 0}), RESULT_OK,
         {{0x33, 0x33, 0, 0, 0, 0}}},
        {"RLE4: early end of line leaves index 0", 4, BI_RLE4, 5, 2,
         codes({5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}), RESULT_OK,
         {{3, 4, 5, 0, 0}, {1, 2, 1, 2, 1}}},
        // End of bitmap in the second of four rows: that row is stored and the
        // read stops; the rows above keep their content.
        {"end of bitmap before the last row", 8, BI_RLE8, 3, 4,
         codes({3, 0x41, 0, 0, 3, 0x42, 0, 1, 3, 0x43, 0, 0, 3, 0x44, 0, 1}), RESULT_OK,
         {none, none, {0x42, 0x42, 0x42}, {0x41, 0x41, 0x41}}},
        {"last row ends with 00 01", 8, BI_RLE8, 3, 2, codes({3, 0x41, 0, 0, 3, 0x42, 0, 1}), RESULT_OK,
         {{0x42, 0x42, 0x42}, {0x41, 0x41, 0x41}}},
        {"last row ends with 00 00 00 01", 8, BI_RLE8, 3, 2, codes({3, 0x41, 0, 0, 3, 0x42, 0, 0, 0, 1}),
         RESULT_OK, {{0x42, 0x42, 0x42}, {0x41, 0x41, 0x41}}},
        // Absolute runs with and without their pad byte; a run into the
        // row's rounded-up pixels (capacity 4 for a 3-pixel row) is accepted.
        {"absolute runs and their pad bytes", 8, BI_RLE8, 3, 2,
         codes({0, 3, 1, 2, 3, 0, 0, 0, 0, 4, 5, 6, 7, 8, 0, 1}), RESULT_OK, {{5, 6, 7}, {1, 2, 3}}},
        // Compression values other than 1 on an 8-bit file are not RLE8.
        {"compression 3 on an 8-bit file is refused", 8, 3, 2, 1, codes({2, 0x77, 0, 1}), ERR_BAD_COMPRESSION,
         {none}},
        // The delta escape moves on: the rest of the row and the rows passed
        // over are index 0.
        {"delta escape", 8, BI_RLE8, 3, 3, codes({3, 0x41, 0, 0, 0, 2, 1, 1, 0, 0}), RESULT_OK,
         {{0, 0, 0}, {0, 0, 0}, {0x41, 0x41, 0x41}}},
        {"run longer than the row's capacity", 8, BI_RLE8, 3, 2, codes({3, 0x41, 0, 0, 5, 0x42, 0, 0}),
         ERR_BAD_COMPRESSION, {none, {0x41, 0x41, 0x41}}},
        // Data that ends inside a row ends the read: the rows before stay,
        // nothing of the unfinished row is stored.
        {"data ends inside the second row", 8, BI_RLE8, 3, 3, codes({3, 0x41, 0, 0, 2, 0x42}), RESULT_OK,
         {none, none, {0x41, 0x41, 0x41}}},
        {"data ends inside an absolute run", 8, BI_RLE8, 4, 2, codes({4, 0x41, 0, 0, 0, 4, 1, 2}), RESULT_OK,
         {none, {0x41, 0x41, 0x41, 0x41}}},
        {"data ends after an end of line", 8, BI_RLE8, 3, 3, codes({3, 0x41, 0, 0}), RESULT_OK,
         {none, none, {0x41, 0x41, 0x41}}},
        {"no data at all", 8, BI_RLE8, 3, 2, none, RESULT_OK, {none, none}},
    };
    Reader reader;
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HostImageShape s = wholeImage(c.width, c.height, 8);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        for (size_t y = 0; y < c.wantRows.size(); ++y) {
            std::copy(c.wantRows[y].begin(), c.wantRows[y].end(), want.row(uint32_t(y)));
        }
        dirtyHeap();
        const int16_t result = reader.read(dataFile(c.width, c.height, c.bitCount, c.compression, c.codes), have);
        EXPECT_EQ(result, c.wantResult) << "have " << codeText(result) << ", want " << codeText(c.wantResult);
        EXPECT_TRUE(sameImage(have, want));
    }
}

// ---- compressed files: refills, long rows, wide files ------------------------

// Rows of one-pixel runs (01 v): two code bytes a pixel, the longest legal
// encoding; extra adds that many runs to the row with index extraRow.
Bytes onePixelRuns(const Picture& pic, bool nibbles, int32_t extraRow = -1, int32_t extra = 0)
{
    Bytes out;
    for (int32_t j = 0; j < pic.height; ++j) {
        const int32_t y = pic.height - 1 - j;   // file order: bottom row first
        for (int32_t x = 0; x < pic.width; ++x) {
            out.push_back(1);
            out.push_back(uint8_t(nibbles ? pic.at(x, y) << 4 : pic.at(x, y)));
        }
        for (int32_t k = 0; j == extraRow && k < extra; ++k) {
            out.push_back(1);
            out.push_back(0);
        }
        out.push_back(0);
        out.push_back(j == pic.height - 1 ? 1 : 0);
    }
    return out;
}

struct CompressedCase {
    const char* name;
    uint16_t bitCount;
    int32_t width, height;
    enum { Encoder, OnePixelRuns, RealisticEncoder } how;
    int32_t extraRow, extra;   // a row made too long
    int16_t wantResult;
    int32_t wantRowsStored;    // file rows stored, from the file's first
};

TEST(RowLoop, CompressedFilesAcrossRefillsAndLongRows)
{
    const CompressedCase cases[] = {
        // Rows of some hundred bytes each, straddling many refills.
        {"RLE8 noise, rows across refills", 8, 1000, 40, CompressedCase::Encoder, -1, 0, RESULT_OK, 40},
        {"RLE4 noise, rows across refills", 4, 2001, 40, CompressedCase::Encoder, -1, 0, RESULT_OK, 40},
        {"RLE8 flat areas", 8, 3000, 30, CompressedCase::RealisticEncoder, -1, 0, RESULT_OK, 30},
        // 6072 one-pixel runs take 12146 bytes: long rows, each across a
        // refill of the two rows kept ready.
        {"RLE8 long rows", 8, 6072, 3, CompressedCase::OnePixelRuns, -1, 0, RESULT_OK, 3},
        {"RLE4 long rows", 4, 6100, 3, CompressedCase::OnePixelRuns, -1, 0, RESULT_OK, 3},
        {"RLE8 row longer than the longest legal row", 8, 6072, 3, CompressedCase::OnePixelRuns, 1, 1,
         ERR_BAD_COMPRESSION, 1},
        // Beyond the row limits, within the decoders' 16-bit width.
        {"RLE8 10000 wide", 8, 10000, 3, CompressedCase::RealisticEncoder, -1, 0, RESULT_OK, 3},
        {"RLE8 10000 wide, one-pixel runs", 8, 10000, 3, CompressedCase::OnePixelRuns, -1, 0, RESULT_OK, 3},
        {"RLE4 20000 wide, one-pixel runs", 4, 20000, 2, CompressedCase::OnePixelRuns, -1, 0, RESULT_OK, 2},
        {"RLE8 32764 wide, the widest capacity", 8, 32764, 2, CompressedCase::OnePixelRuns, -1, 0, RESULT_OK, 2},
    };
    Reader reader;
    for (const CompressedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture pic = c.how == CompressedCase::RealisticEncoder
                                ? fixture::realisticPicture(c.width, c.height, c.bitCount, 5)
                                : fixture::patternPicture(c.width, c.height, c.bitCount, 5);
        const Bytes file = c.how == CompressedCase::OnePixelRuns
                               ? fixture::rleBmp(c.width, c.height, c.bitCount,
                                                 onePixelRuns(pic, c.bitCount == 4, c.extraRow, c.extra))
                               : fixture::rleBmp(pic, c.bitCount);

        const int32_t hostWidth = std::min(c.width, 4048);
        const HostImageShape s = wholeImage(hostWidth, c.height, 8);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        // The stored rows are the picture's bottom ones (the file's first).
        Picture stored = pic;
        stored.height = c.wantRowsStored;
        stored.px.assign(pic.px.end() - long(size_t(c.wantRowsStored) * size_t(c.width)), pic.px.end());
        want.setRect(0, uint16_t(c.height - c.wantRowsStored), uint16_t(hostWidth - 1), uint16_t(c.height - 1));
        placePicture(want, stored);
#ifndef _WIN32
        platformFaultsReset();
#endif
        const int16_t result = reader.read(file, have);
        EXPECT_EQ(result, c.wantResult) << "have " << codeText(result) << ", want " << codeText(c.wantResult);
        EXPECT_TRUE(sameImage(have, want));
#ifndef _WIN32
        // Working memory follows the longest legal row, never the file size.
        EXPECT_LE(platformLocalLargestRequest(), 2u * 65536u);
        EXPECT_EQ(platformLocalBytesInUse(), 0u);
#endif
    }
}

// ---- uncompressed files beyond the row limits ------------------------------

struct WideCase {
    const char* name;
    uint16_t bitCount;
    int32_t width, height;
    uint16_t rectWidth;
};

TEST(RowLoop, WideUncompressedFilesAreCutToTheRectangle)
{
    const WideCase cases[] = {
        {"8-bit 6072 wide, the row limit", 8, 6072, 4, 4048},
        {"8-bit 6073 wide, just beyond it", 8, 6073, 4, 4048},
        {"8-bit 8000 wide into 4000", 8, 8000, 3, 4000},
        {"8-bit 20000 wide, rows longer than the read area", 8, 20000, 3, 4048},
        {"4-bit 20000 wide", 4, 20000, 3, 4048},
        {"24-bit 4049 wide, just beyond the limit", 24, 4049, 4, 4048},
        {"24-bit 9000 wide", 24, 9000, 3, 4048},
        {"1-bit 48576 wide, the row limit", 1, 48576, 3, 32384},
        {"1-bit 70000 wide", 1, 70000, 3, 32384},
        // 65539 pixels: the low 16 bits (3) would cut the copy to 3 columns.
        {"1-bit 65539 wide into 100 columns", 1, 65539, 2, 100},
    };
    Reader reader;
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture pic = fixture::patternPicture(c.width, c.height, c.bitCount, 11);
        const uint16_t hostBits = hostDepthFor(c.bitCount);
        const HostImageShape s = wholeImage(c.rectWidth, c.height, hostBits);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        placePicture(want, pic);
#ifndef _WIN32
        platformFaultsReset();
#endif
        ProgressLog log;
        const int16_t result = reader.read(fileOf(pic, c.bitCount), have, &log);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(log.percents, progressFor(uint32_t(c.height))) << "have " << listText(log.percents);
        BITMAPINFOHEADER header{};
        header.biWidth = c.width;
        header.biHeight = c.height;
        EXPECT_EQ(copySizeFor(&have.desc, &header).width, c.rectWidth);
#ifndef _WIN32
        // No allocation grows with the file's width.
        EXPECT_LE(platformLocalLargestRequest(), 2u * READ_AREA_BYTES);
        EXPECT_EQ(platformLocalBytesInUse(), 0u);
#endif
    }
}

TEST(RowLoop, HugeWidthStreamsWhatTheFileHolds)
{
    // biWidth 2^31 - 1: rows of gigabytes. The first row's first pixels are
    // stored from the 30000 bytes there are; the data ends inside that row.
    for (uint16_t bitCount : {uint16_t(8), uint16_t(24)}) {
        SCOPED_TRACE("bit count " + std::to_string(bitCount));
        BmpFile f;
        f.width = INT32_MAX;
        f.height = 2;
        f.bitCount = bitCount;
        if (bitCount == 8) f.palette = fixture::greyPalette(256);
        for (uint32_t i = 0; i < 30000; ++i) f.pixels.push_back(uint8_t(i * 7 + 1));
        const HostImageShape s = wholeImage(4048, 2, bitCount);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        std::copy(f.pixels.begin(), f.pixels.begin() + s.rowBytes, want.row(1));
#ifndef _WIN32
        platformFaultsReset();
#endif
        Reader reader;
        const int16_t result = reader.read(fixture::buildBmp(f), have);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
#ifndef _WIN32
        EXPECT_LE(platformLocalLargestRequest(), 2u * READ_AREA_BYTES);
#endif
    }
}

// ---- cancel ------------------------------------------------------------------

struct CancelCase {
    const char* name;
    int cancelAt;
    int32_t answer;
    int16_t wantResult;
    std::vector<int32_t> wantReports;
    int32_t wantRowsStored;   // from the rectangle's bottom
};

TEST(RowLoop, CancelStopsBetweenRows)
{
    const CancelCase cases[] = {
        {"cancel at the first report", 0, ERR_CANCELLED, ERR_CANCELLED, {0}, 0},
        {"cancel at a middle report", 2, ERR_CANCELLED, ERR_CANCELLED, {0, 20, 40}, 2},
        {"only the low 16 bits count: 0x7FFFFF80 cancels", 1, 0x7FFFFF80, ERR_CANCELLED, {0, 20}, 1},
        {"128 does not cancel", 1, 128, RESULT_OK, {0, 20, 40, 60, 80}, 5},
    };
    Reader reader;
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture pic = fixture::patternPicture(10, 6, 8, 9);
        const HostImageShape s = imageShape(16, 8, 8, 2, 1, 11, 5);
        HostImage have = makeImage(s);
        have.desc.paletteEntries = 77;
        have.desc.flags = 0xFF;
        HostImage want = makeImage(s);
        want.setRect(2, uint16_t(6 - c.wantRowsStored), 11, 5);
        Picture stored = pic;   // the picture's rows 5 - n .. 4 land on host rows 6 - n .. 5
        stored.height = c.wantRowsStored;
        stored.px.assign(pic.px.begin() + long(size_t(5 - c.wantRowsStored) * 10), pic.px.begin() + 50);
        if (c.wantRowsStored > 0) placePicture(want, stored);
        ProgressLog log;
        log.cancelAt = c.cancelAt;
        log.cancelAnswer = c.answer;
        const int16_t result = reader.read(fileOf(pic, 8), have, &log);
        EXPECT_EQ(result, c.wantResult) << "have " << codeText(result) << ", want " << codeText(c.wantResult);
        EXPECT_EQ(log.percents, c.wantReports) << "have " << listText(log.percents);
        EXPECT_TRUE(sameImage(have, want));
        if (c.wantResult == ERR_CANCELLED) {
            EXPECT_EQ(have.desc.paletteEntries, 77) << "a cancelled read delivers no palette";
            EXPECT_EQ(have.desc.flags, 0xFF);
        }
    }
}

// Rows the host takes as the file holds them go straight into the host
// between reports; a cancel at any report still leaves every row from its
// own on as the host had it. Rows of 4000 bytes (8-bit 4000 wide, 1-bit
// 32000 wide): 16 a refill, a report every 32 of the 3200 rows, so most
// refills fall between two reports and go in place; 24-bit rows of 12000
// bytes, 5 a refill.
TEST(RowLoop, CancelAtReportsOfRowsReadInPlace)
{
    Reader reader;
    for (const uint16_t bits : {uint16_t(8), uint16_t(1), uint16_t(24)}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit");
        const int32_t width = bits == 1 ? 32000 : 4000, height = 3200;
        const Picture pic = fixture::patternPicture(width, height, bits, 5);
        const Bytes file = fileOf(pic, bits);
        const HostImageShape s = wholeImage(width, height, bits);
        for (const int report : {0, 1, 2, 37, 50, 98, 99}) {
            SCOPED_TRACE("cancel at report " + std::to_string(report));
            HostImage have = makeImage(s);
            ProgressLog log;
            log.cancelAt = report;
            ASSERT_EQ(reader.read(file, have, &log), ERR_CANCELLED);
            // The report for row r (from the file's first) is r * 100 / 3200.
            int32_t stored = 0;
            while (stored * 100 / height < report) ++stored;
            HostImage want = makeImage(s);
            for (int32_t j = 0; j < stored; ++j) {
                const int32_t y = height - 1 - j;
                for (int32_t x = 0; x < width; ++x) want.setPixel(uint32_t(x), uint32_t(y), pic.at(x, y));
            }
            ASSERT_TRUE(sameImage(have, want));
        }
    }
}

// ---- the platform's faults (Linux stand-in) ----------------------------------

TEST(RowLoop, OutOfMemory)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs the Linux stand-in's fault hooks";
#else
    struct Case {
        const char* name;
        uint32_t failingAlloc;   // the n-th LocalAlloc of the read fails
        Bytes codes;
        int32_t wantRowsStored;
        int16_t wantResult;
        int16_t wantPaletteEntries;
        uint32_t wantFlags;
    };
    // A first row that is short, and a second row of 6072 one-pixel runs
    // (12146 bytes), which the read area holds whole: the read needs the work
    // buffer and, after the rows, the palette table, and nothing else.
    const Picture pic = fixture::patternPicture(6072, 2, 8, 13);
    Bytes longSecond = {0, 0};
    const Bytes runs = onePixelRuns(pic, false);
    longSecond.insert(longSecond.end(), runs.begin() + 12146, runs.end());
    const Case cases[] = {
        {"the work buffer", 1, longSecond, 0, ERR_NO_MEMORY, 77, 0xFF},
        {"the palette table, after the long row", 2, longSecond, 2, RESULT_OK, ERR_NO_MEMORY, 0xFE},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f;
        f.width = 6072;
        f.height = 2;
        f.compression = BI_RLE8;
        f.palette = fixture::greyPalette(256);
        f.pixels = c.codes;
        const HostImageShape s = wholeImage(4048, 2, 8);
        HostImage have = makeImage(s);
        have.desc.paletteEntries = 77;
        have.desc.flags = 0xFF;
        HostImage want = makeImage(s);
        // The short first row ends at once: zeros from the cleared decode area.
        if (c.wantRowsStored > 0) std::fill(want.row(1), want.row(1) + 4048, 0);
        for (uint32_t x = 0; c.wantRowsStored > 1 && x < 4048; ++x) want.row(0)[x] = uint8_t(pic.at(int32_t(x), 0));
        writeFile(reader.path(), fixture::buildBmp(f));
        FileRecordBlock record(reader.path());
        platformFaultsReset();
        platformFailFrom(FAULT_LOCAL_ALLOC, c.failingAlloc);
        const int16_t result = reader.readWith(record, have);
        const uint32_t allocations = platformCallCount(FAULT_LOCAL_ALLOC);
        platformFaultsReset();
        EXPECT_EQ(result, c.wantResult) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(have.desc.paletteEntries, c.wantPaletteEntries);
        EXPECT_EQ(have.desc.flags, c.wantFlags);
        EXPECT_EQ(allocations, c.failingAlloc) << "allocations asked for";
        EXPECT_EQ(platformLocalBytesInUse(), 0u) << "every buffer is freed";
        EXPECT_FALSE(record.isOpen());
    }
#endif
}

TEST(RowLoop, FailedReadEndsTheReadWithTheRowsSoFar)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs the Linux stand-in's fault hooks";
#else
    // 4000-byte rows into a host one byte wider: the first refill (the
    // second _lread of the call, after the headers' one) brings rows 0 to
    // 15, whole rows of the read area; the second fails. Those 16 rows are
    // stored, the others keep what the host had, and the read answers
    // ERR_FILE_IO: a failed read is not the end of the data. Into a host
    // whose rows are the file's, with no callback, all 40 rows come in one
    // read straight into the host: when it fails, none is stored.
    const Picture pic = fixture::patternPicture(4000, 40, 8, 17);
    const Bytes pixels = fixture::packRows(pic, 8);
    struct Case {
        const char* name;
        HostImageShape shape;
        uint32_t failingRead;
        uint32_t wantRows;
    };
    HostImageShape wider = wholeImage(4001, 40, 8);
    wider.right = 3999;
    const Case cases[] = {
        {"through the read area", wider, 3, 16},
        {"straight into the host", wholeImage(4000, 40, 8), 2, 0},
    };
    Reader reader;
    writeFile(reader.path(), fileOf(pic, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage have = makeImage(c.shape);
        HostImage want = makeImage(c.shape);
        for (uint32_t j = 0; j < c.wantRows; ++j) {
            std::copy(pixels.begin() + long(j * 4000), pixels.begin() + long((j + 1) * 4000), want.row(39 - j));
        }
        FileRecordBlock record(reader.path());
        platformFaultsReset();
        platformFailFrom(FAULT_LREAD, c.failingRead);
        const int16_t result = reader.readWith(record, have);
        platformFaultsReset();
        EXPECT_EQ(result, ERR_FILE_IO) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(platformLocalBytesInUse(), 0u);
    }
#endif
}

}  // namespace
