// SPDX-License-Identifier: MIT
// readBitmapInto: the files it refuses before a pixel is touched, the copy
// sizes, top-down files landing where their bottom-up twins land, files
// without width or rows, the seek to the pixel data, a null pixel buffer,
// and what it leaves in paletteEntries and flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader/pixel_reader.h"
#include "tests/reader/pixel_reader_harness.h"
#ifndef _WIN32
#include "platform_faults.h"
#endif

using namespace harness;
using fixture::BmpFile;

namespace {

// An 8-bit 4 x 3 file with a grey palette and rows of bytes 1, 2, 3 ...
BmpFile smallFile()
{
    BmpFile f;
    f.width = 4;
    f.height = 3;
    f.bitCount = 8;
    f.palette = fixture::greyPalette(256);
    for (uint8_t i = 1; i <= 12; ++i) f.pixels.push_back(i);
    return f;
}

struct RefusalCase {
    const char* name;
    std::function<void(BmpFile&)> change;
    uint16_t hostBits;
    int16_t want;
    bool dropSignature = false;   // 'bM': the header reader refuses the file
};

TEST(PixelReader, RefusesUnfitFilesWithTheImageUntouched)
{
    auto depth = [](uint16_t bits, uint32_t compression = BI_RGB) {
        return [=](BmpFile& f) {
            f.bitCount = bits;
            f.compression = compression;
        };
    };
    const RefusalCase cases[] = {
        // Bit counts the row kinds do not cover; a 12-bit file would be read
        // into a 24-bit image as 1-bit runs.
        {"12-bit file into a 24-bit image", depth(12), 24, ERR_BAD_DEPTH},
        {"0-bit file into an 8-bit image", depth(0), 8, ERR_BAD_DEPTH},
        {"2-bit file into a 1-bit image", depth(2), 1, ERR_BAD_DEPTH},
        {"16-bit file into an 8-bit image", depth(16), 8, ERR_BAD_DEPTH},
        {"32-bit file into an 8-bit image", depth(32), 8, ERR_BAD_DEPTH},
        // Depths the image does not take: a 1-bit image takes only 1-bit
        // files, an 8-bit one only palette files (a 24-bit one takes all;
        // those reads have their own tests).
        {"4-bit file into a 1-bit image", depth(4), 1, ERR_BAD_DEPTH},
        {"8-bit file into a 1-bit image", depth(8), 1, ERR_BAD_DEPTH},
        {"24-bit file into an 8-bit image", depth(24), 8, ERR_BAD_DEPTH},
        {"24-bit file into a 1-bit image", depth(24), 1, ERR_BAD_DEPTH},
        {"RLE4 on an 8-bit file", depth(8, BI_RLE4), 8, ERR_BAD_COMPRESSION},
        {"RLE8 on a 4-bit file", depth(4, BI_RLE8), 8, ERR_BAD_COMPRESSION},
        {"RLE8 on a 24-bit file", depth(24, BI_RLE8), 24, ERR_BAD_COMPRESSION},
        {"negative width", [](BmpFile& f) { f.width = -4; }, 8, ERR_BAD_FORMAT},
        {"height -2^31", [](BmpFile& f) { f.height = INT32_MIN; }, 8, ERR_BAD_FORMAT},
        {"height -2^31 is tested before the compression",
         [](BmpFile& f) {
             f.height = INT32_MIN;
             f.bitCount = 24;
             f.compression = BI_RLE8;
         },
         24, ERR_BAD_FORMAT},
        {"top-down RLE8", [](BmpFile& f) { f.height = -3, f.compression = BI_RLE8; }, 8, ERR_BAD_COMPRESSION},
        {"top-down RLE4",
         [](BmpFile& f) {
             f.height = -3;
             f.bitCount = 4;
             f.compression = BI_RLE4;
         },
         8, ERR_BAD_COMPRESSION},
        // Compressed rows wider than the decoders' signed 16-bit width.
        {"RLE8 32765 wide", [](BmpFile& f) { f.width = 32765, f.compression = BI_RLE8; }, 8, ERR_BAD_FORMAT},
        {"RLE4 32761 wide",
         [](BmpFile& f) {
             f.width = 32761;
             f.bitCount = 4;
             f.compression = BI_RLE4;
         },
         8, ERR_BAD_FORMAT},
        {"not a BMP file", [](BmpFile&) {}, 8, ERR_BAD_FORMAT, true},
    };
    Reader reader;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f = smallFile();
        c.change(f);
        Bytes file = fixture::buildBmp(f);
        if (c.dropSignature) file[fixture::off::bfType] = 'b';
        const int16_t want = c.want;
        HostImage have = makeImage(wholeImage(4, 3, c.hostBits));
        have.desc.paletteEntries = 77;
        have.desc.flags = 0xFF;
        const int16_t result = reader.read(file, have);
        EXPECT_EQ(result, want) << "have " << codeText(result) << ", want " << codeText(want);
        EXPECT_TRUE(untouched(have, 0xCD));
        EXPECT_EQ(have.desc.paletteEntries, 77);
        EXPECT_EQ(have.desc.flags, 0xFF);
        EXPECT_EQ(have.paletteSnapshot(), std::vector<uint8_t>(1024, 0xEE));
    }
}

TEST(PixelReader, MissingFileGivesOpenFailed)
{
    Reader reader;
    FileRecordBlock record(reader.path() + ".missing");
    HostImage have = makeImage(wholeImage(4, 3, 8));
    const int16_t result = reader.readWith(record, have);
    EXPECT_EQ(result, ERR_OPEN_FAILED) << codeText(result);
    EXPECT_TRUE(untouched(have, 0xCD));
}

struct CopySizeCase {
    const char* name;
    int32_t fileWidth, fileHeight;
    uint16_t rectWidth, rectHeight;
    uint16_t wantWidth, wantHeight;
};

TEST(PixelReader, CopySizeIsTheSmallerOfFileAndRectangle)
{
    const CopySizeCase cases[] = {
        {"file smaller than the rectangle", 5, 3, 10, 8, 5, 3},
        {"file larger than the rectangle", 20, 20, 10, 8, 10, 8},
        // A width of 65536 or more keeps its whole value (its low 16 bits,
        // 3 and 0 here, would cut the copy).
        {"65539 wide", 65539, 3, 100, 3, 100, 3},
        {"131072 wide", 131072, 3, 100, 3, 100, 3},
        {"top-down, 100 rows", 4, -100, 4, 200, 4, 100},
        {"bottom-up, 65636 rows: the low 16 bits", 4, 65636, 4, 200, 4, 100},
        {"top-down, 65636 rows: the low 16 bits of the magnitude", 4, -65636, 4, 200, 4, 100},
        {"height -2^31", 4, INT32_MIN, 4, 200, 4, 0},
    };
    for (const CopySizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BITMAPINFOHEADER header{};
        header.biWidth = c.fileWidth;
        header.biHeight = c.fileHeight;
        header.biBitCount = 8;
        HostImage image = makeImage(wholeImage(c.rectWidth, c.rectHeight, 8));
        const CopySize have = copySizeFor(&image.desc, &header);
        EXPECT_EQ(have.width, c.wantWidth);
        EXPECT_EQ(have.height, c.wantHeight);
    }
}

// ---- top-down files -----------------------------------------------------------

TEST(PixelReader, TopDownFileLandsWhereItsBottomUpTwinLands)
{
    struct Rect {
        const char* name;
        int32_t hostWidth, hostHeight;
        uint16_t left, top, right, bottom;
    };
    const Rect rects[] = {
        {"whole image", 9, 5, 0, 0, 8, 4},
        {"taller and wider rectangle", 14, 9, 2, 1, 13, 8},
        {"shorter and narrower rectangle", 9, 5, 3, 1, 6, 2},
    };
    Reader reader;
    for (uint16_t bits : {uint16_t(1), uint16_t(4), uint16_t(8), uint16_t(24)}) {
        for (const Rect& r : rects) {
            SCOPED_TRACE(std::to_string(bits) + "-bit, " + r.name);
            const Picture pic = fixture::patternPicture(9, 5, bits, 21);
            HostImageShape s;
            s.width = r.hostWidth;
            s.height = r.hostHeight;
            s.bitCount = hostDepthFor(bits);
            s.rowBytes = exactRowBytes(r.hostWidth, s.bitCount);
            s.left = r.left, s.top = r.top, s.right = r.right, s.bottom = r.bottom;
            HostImage topDown = makeImage(s);
            HostImage bottomUp = makeImage(s);
            HostImage model = makeImage(s);
            placePicture(model, pic);
            ProgressLog topDownLog, bottomUpLog;
            const int16_t a = reader.read(fileOf(pic, bits, BI_RGB, true), topDown, &topDownLog);
            const int16_t b = reader.read(fileOf(pic, bits, BI_RGB, false), bottomUp, &bottomUpLog);
            EXPECT_EQ(a, RESULT_OK) << codeText(a);
            EXPECT_EQ(b, RESULT_OK) << codeText(b);
            EXPECT_TRUE(sameImage(topDown, bottomUp));
            EXPECT_TRUE(sameImage(topDown, model));
            EXPECT_EQ(topDownLog.percents, bottomUpLog.percents) << "have " << listText(topDownLog.percents)
                                                                 << ", want " << listText(bottomUpLog.percents);
        }
    }
}

TEST(PixelReader, TopDownFileOfMoreThan65535Rows)
{
    // 65540 rows count as 4 (their low 16 bits). Bottom-up, the file's first
    // 4 rows are the picture's rows 65539 up to 65536, and the top 3 of them
    // fill a 3-row image; the top-down file lands the same rows there.
    const int32_t rows = 65540;
    Picture pic;
    pic.width = 1;
    pic.height = rows;
    for (int32_t y = 0; y < rows; ++y) pic.px.push_back(uint32_t(y * 7 + 3) & 0xFF);
    Reader reader;
    HostImage topDown = makeImage(wholeImage(1, 3, 8));
    HostImage bottomUp = makeImage(wholeImage(1, 3, 8));
    ProgressLog topDownLog, bottomUpLog;
    const int16_t a = reader.read(fileOf(pic, 8, BI_RGB, true), topDown, &topDownLog);
    const int16_t b = reader.read(fileOf(pic, 8, BI_RGB, false), bottomUp, &bottomUpLog);
    EXPECT_EQ(a, RESULT_OK) << codeText(a);
    EXPECT_EQ(b, RESULT_OK) << codeText(b);
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(topDown.pixel(0, y), pic.at(0, int32_t(65536 + y))) << "host row " << y;
        EXPECT_EQ(bottomUp.pixel(0, y), pic.at(0, int32_t(65536 + y))) << "host row " << y;
    }
    EXPECT_EQ(topDownLog.percents, bottomUpLog.percents);
    EXPECT_EQ(topDownLog.percents, progressFor(3)) << "have " << listText(topDownLog.percents);
}

// ---- files without width or rows ------------------------------------------------

struct EmptyCase {
    const char* name;
    uint16_t bitCount;
    uint32_t compression;
    int32_t width, height;
    Bytes pixels;
    std::vector<int32_t> wantProgress;
};

TEST(PixelReader, FilesWithoutWidthOrRowsStoreNothing)
{
    const EmptyCase cases[] = {
        // The rows take no byte; they are still gone through, with progress.
        {"8-bit, width 0", 8, BI_RGB, 0, 3, Bytes{9, 9, 9, 9}, {0, 33, 66}},
        {"1-bit, width 0", 1, BI_RGB, 0, 3, Bytes{9, 9, 9, 9}, {0, 33, 66}},
        {"RLE8, width 0", 8, BI_RLE8, 0, 3, Bytes{0, 0, 0, 0, 0, 1}, {0, 33, 66}},
        {"no rows", 8, BI_RGB, 4, 0, Bytes{9, 9, 9, 9}, {}},
    };
    Reader reader;
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage have = makeImage(wholeImage(4, 3, c.bitCount));
        have.desc.flags = 0x81;
        ProgressLog log;
        const Bytes file = dataFile(c.width, c.height, c.bitCount, c.compression, c.pixels);
        const int16_t result = reader.read(file, have, &log);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        EXPECT_TRUE(untouched(have, 0xCD));
        EXPECT_EQ(log.percents, c.wantProgress) << "have " << listText(log.percents);
        EXPECT_EQ(have.desc.paletteEntries, int16_t(1 << c.bitCount)) << "the palette is delivered";
        EXPECT_EQ(have.desc.flags, 0x80);
    }
}

// ---- the seek to the pixel data ---------------------------------------------------

TEST(PixelReader, PixelDataBeyondTheSeekReadsNoRow)
{
    // Offsets of 2 GiB and more do not fit the seek: a failed seek, so no
    // row is read (rows from the start of the file would be headers and
    // palette) and the read is ERR_FILE_IO, with the palette left alone.
    for (uint32_t offset : {0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("bfOffBits " + std::to_string(offset));
        BmpFile f = smallFile();
        f.useOffBits = true;
        f.offBits = offset;
        HostImage have = makeImage(wholeImage(4, 3, 8));
        have.desc.flags = 0x03;
        have.desc.paletteEntries = 77;
        Reader reader;
        const int16_t result = reader.read(fixture::buildBmp(f), have);
        EXPECT_EQ(result, ERR_FILE_IO) << codeText(result);
        EXPECT_TRUE(untouched(have, 0xCD));
        EXPECT_EQ(have.desc.paletteEntries, 77);
        EXPECT_EQ(have.desc.flags, 0x03);
    }
}

TEST(PixelReader, FailedSeekReadsNoRow)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs the Linux stand-in's fault hooks";
#else
    Reader reader;
    writeFile(reader.path(), fixture::buildBmp(smallFile()));
    FileRecordBlock record(reader.path());
    HostImage have = makeImage(wholeImage(4, 3, 8));
    platformFaultsReset();
    platformFailFrom(FAULT_LLSEEK, 1);
    const int16_t result = reader.readWith(record, have);
    platformFaultsReset();
    EXPECT_EQ(result, ERR_FILE_IO) << codeText(result);
    EXPECT_TRUE(untouched(have, 0xCD));
    EXPECT_EQ(platformLocalBytesInUse(), 0u);
#endif
}

// ---- descriptor fields --------------------------------------------------------------

TEST(PixelReader, NullPixelBufferIsRefusedBeforeAnyFileOperation)
{
    Reader reader;
    FileRecordBlock record(reader.path() + ".missing");
    record.setLastResult(1234);   // any file operation would overwrite it
    HostImage have = makeImage(wholeImage(4, 3, 8));
    have.desc.bits = nullptr;
    have.desc.left = 3;   // left > right: validation does not normalise here
    have.desc.right = 1;
    const int16_t result = reader.readWith(record, have);
    EXPECT_EQ(result, ERR_BAD_REGION) << codeText(result);
    EXPECT_EQ(record.lastResult(), 1234);
    EXPECT_EQ(have.desc.left, 3);
}

// Validation lets a 1-bit host through with a truncated stride (10 pixels in
// 1 byte); a rectangle reaching into the row's second byte would be written
// past the stride, and past the buffer at the row last in memory.
TEST(PixelReader, OneBitRectangleBeyondATruncatedStrideIsRefused)
{
    struct Row {
        const char* name;
        uint16_t right;
        int16_t want;
    } rows[] = {
        {"rectangle to column 9", 9, ERR_BAD_REGION},
        {"rectangle to column 8", 8, ERR_BAD_REGION},
        {"rectangle within the byte", 7, RESULT_OK},
    };
    const Picture pic = fixture::patternPicture(10, 3, 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        HostImageShape shape = wholeImage(10, 3, 1);
        shape.rowBytes = 1;
        shape.right = r.right;
        HostImage have = makeImage(shape);
        Reader reader;
        const int16_t result = reader.read(fileOf(pic, 1), have);
        EXPECT_EQ(result, r.want) << codeText(result);
        if (r.want != RESULT_OK) {
            EXPECT_TRUE(untouched(have, 0xCD));
        }
    }
}

struct PaletteCase {
    const char* name;
    uint16_t bitCount;
    uint32_t clrUsed;
    bool withPalette;
    uint8_t flags;
    int16_t wantEntries;
    uint8_t wantFlags;
};

TEST(PixelReader, PaletteEntriesAndFlagsAfterARead)
{
    const PaletteCase cases[] = {
        {"8-bit file, 256 entries", 8, 0, true, 0xFF, 256, 0xFE},
        {"8-bit file, 16 entries", 8, 16, true, 0x01, 16, 0x00},
        {"1-bit file", 1, 0, true, 0x00, 2, 0x00},
        {"24-bit file", 24, 0, true, 0x41, 0, 0x40},
        {"no palette buffer", 8, 0, false, 0x03, 0, 0x02},
        // A table of 8192 entries: its first 256 are delivered.
        {"8192 entries", 8, 8192, true, 0x01, 256, 0x00},
    };
    Reader reader;
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture pic = fixture::patternPicture(4, 3, c.bitCount, 1);
        BmpFile f;
        f.width = 4;
        f.height = 3;
        f.bitCount = c.bitCount;
        f.clrUsed = c.clrUsed;
        if (c.bitCount <= 8) {
            f.palette = fixture::greyPalette(c.clrUsed != 0 && c.clrUsed <= 256 ? c.clrUsed : 1u << c.bitCount);
        }
        f.pixels = fixture::packRows(pic, c.bitCount);
        const HostImageShape s = wholeImage(4, 3, c.bitCount);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        placePicture(want, pic);
        if (!c.withPalette) have.desc.palette = nullptr;
        have.desc.paletteEntries = 77;
        have.desc.flags = c.flags;
        const int16_t result = reader.read(fixture::buildBmp(f), have);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(have.desc.paletteEntries, c.wantEntries)
            << "have " << codeText(have.desc.paletteEntries) << ", want " << codeText(c.wantEntries);
        EXPECT_EQ(have.desc.flags, c.wantFlags);
    }
}

}  // namespace
