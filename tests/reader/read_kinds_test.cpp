// SPDX-License-Identifier: MIT
// READBITMAP over every kind of file a 1-, 8- or 24-bit host image takes:
// 1-, 2-, 4- and 8-bit files as indices or through their palette, RLE with
// the delta escape and rows that end early, 16- and 32-bit files with
// default masks, BI_BITFIELDS and BI_ALPHABITFIELDS under every header
// version, short info headers, and the rarer RLE24, Huffman 1D and 64-bit
// files. Files come from the fixture writer; every stored pixel is held to
// the pixel-at-a-time read model, into host images whose guard page sits
// right behind the last pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/read_model.h"
#include "tests/reader/pixel_reader_harness.h"

using namespace harness;
using fixture::BmpFile;

namespace {

constexpr uint32_t BI_ALPHABITFIELDS_VALUE = 6;

// Distinct, non-grey colours, so that a swapped channel or a wrong index shows.
std::vector<fixture::Colour> colourPalette(uint32_t count)
{
    std::vector<fixture::Colour> out;
    for (uint32_t k = 0; k < count; ++k) {
        out.push_back({uint8_t(k * 7 + 1), uint8_t(255 - k), uint8_t(k * 31 + 5), uint8_t(0xA0 | k)});
    }
    return out;
}

// The expected image: the host image as made, with every pixel the model
// stores set.
HostImage expectedImage(const HostImageShape& layout, const readmodel::Expected& e)
{
    HostImage want = makeImage(layout);
    for (int32_t y = 0; y < e.height; ++y) {
        for (int32_t x = 0; x < e.width; ++x) {
            const int64_t v = e.at(x, y);
            if (v != readmodel::UNTOUCHED) want.setPixel(uint32_t(x), uint32_t(y), uint32_t(v));
        }
    }
    return want;
}

// Reads the file into a whole host image of its size and holds the result
// and every pixel to the model.
void readAndCompare(Reader& reader, const Bytes& file, int32_t width, int32_t height, uint16_t hostDepth,
                    int16_t wantResult = RESULT_OK)
{
    const readmodel::Expected e = readmodel::expectRead(file, hostDepth);
    ASSERT_TRUE(e.decided) << "a case the model does not decide";
    ASSERT_EQ(e.result, wantResult) << "the model: " << codeText(e.result);
    const HostImageShape layout = wholeImage(width, height, hostDepth);
    HostImage have = makeImage(layout);
    const HostImage want = expectedImage(layout, e);
    dirtyHeap();
    const int16_t result = reader.read(file, have);
    EXPECT_EQ(result, wantResult) << "have " << codeText(result) << ", want " << codeText(wantResult);
    EXPECT_TRUE(sameImage(have, want));
}

struct KindCase {
    std::string name;
    BmpFile file;
    uint16_t hostDepth;
};

BmpFile paletteFile(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = BI_RGB,
                    uint32_t headerSize = 40)
{
    BmpFile f;
    f.headerSize = headerSize;
    f.width = width;
    f.height = height;
    f.bitCount = bitCount;
    f.compression = compression;
    f.palette = colourPalette(1u << bitCount);
    const Picture pic = fixture::patternPicture(width, height, bitCount, uint32_t(width * 3 + bitCount));
    if (compression == BI_RLE8) f.pixels = fixture::encodeRle8(pic);
    else if (compression == BI_RLE4) f.pixels = fixture::encodeRle4(pic);
    else f.pixels = fixture::packRows(pic, bitCount);
    return f;
}

BmpFile deepFile(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, uint32_t headerSize,
                 const std::vector<uint32_t>& masks, bool topDown = false)
{
    BmpFile f;
    f.headerSize = headerSize;
    f.width = width;
    f.height = topDown ? -height : height;
    f.bitCount = bitCount;
    f.compression = compression;
    f.masks = masks;
    const Picture pic = fixture::patternPicture(width, height, 32, uint32_t(width + bitCount + headerSize));
    f.pixels = fixture::packRows(pic, bitCount, topDown);
    return f;
}

std::vector<KindCase> kindCases()
{
    std::vector<KindCase> out;
    // Palette files: every width up to 17 (each bit and nibble position, the
    // row pads), as indices into an 8-bit image and as colours into 24 bits.
    for (uint16_t bits : {uint16_t(1), uint16_t(2), uint16_t(4), uint16_t(8)}) {
        for (int32_t w = 1; w <= 17; ++w) {
            for (uint16_t host : {uint16_t(8), uint16_t(24)}) {
                if (bits == 4 && host == 8) continue;   // read as before; its own tests
                if (bits == 8 && host == 8) continue;
                out.push_back({std::to_string(bits) + "-bit " + std::to_string(w) + " wide into " +
                                   std::to_string(host),
                               paletteFile(w, 3, bits), host});
            }
        }
        // A core header: 3-byte palette entries.
        out.push_back({std::to_string(bits) + "-bit core header into 24", paletteFile(9, 8, bits, BI_RGB, 12), 24});
    }
    for (int32_t w : {1, 2, 5, 31, 64}) {
        out.push_back({"RLE8 " + std::to_string(w) + " wide into 24", paletteFile(w, 4, 8, BI_RLE8), 24});
        out.push_back({"RLE4 " + std::to_string(w) + " wide into 24", paletteFile(w, 4, 4, BI_RLE4), 24});
    }
    // 16- and 32-bit files: default masks, BI_BITFIELDS at offset 54 after a
    // 40-byte header and inside 52-, 56-, 108- and 124-byte headers, and
    // BI_ALPHABITFIELDS; channels of 1 to 10 bits, holed masks, a mask of 0.
    struct Layout {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
    };
    const Layout layouts[] = {
        {"16-bit default 5-5-5", 16, BI_RGB, {}},
        {"16-bit 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        {"16-bit 4-4-4", 16, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}},
        {"16-bit 1-5-5-5 with alpha", 16, BI_ALPHABITFIELDS_VALUE, {0x7C00, 0x03E0, 0x001F, 0x8000}},
        {"16-bit masks above the pixel and 0", 16, BI_BITFIELDS, {0x30000, 0x0000, 0xC001}},
        {"32-bit default 8-8-8", 32, BI_RGB, {}},
        {"32-bit 8-8-8", 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}},
        {"32-bit 10-10-10", 32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"32-bit blue high, red low", 32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0xFF000000}},
        {"32-bit holed and 1-bit", 32, BI_BITFIELDS, {0x80000001, 0x00F0F000, 0x00000100}},
        {"32-bit with alpha", 32, BI_ALPHABITFIELDS_VALUE, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
    };
    for (const Layout& l : layouts) {
        for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
            for (int32_t w : {1, 2, 3, 5}) {
                out.push_back({std::string(l.name) + ", " + std::to_string(headerSize) + "-byte header, " +
                                   std::to_string(w) + " wide",
                               deepFile(w, 3, l.bits, l.compression, headerSize, l.masks), 24});
            }
        }
        out.push_back({std::string(l.name) + ", top-down", deepFile(4, 3, l.bits, l.compression, 40, l.masks, true),
                       24});
    }
    // An OS/2 2.x header of 64 bytes with compression 0.
    out.push_back({"16-bit default masks, 64-byte header", deepFile(3, 2, 16, BI_RGB, 64, {}), 24});
    // bfOffBits as stored, also when it points into the masks: the rows
    // begin with the masks' last 8 bytes.
    BmpFile into = deepFile(3, 2, 32, BI_BITFIELDS, 40, {0xFF0000, 0xFF00, 0xFF});
    into.useOffBits = true;
    into.offBits = 58;
    out.push_back({"32-bit, bfOffBits inside the masks", into, 24});
    return out;
}

}  // namespace

TEST(ReadKinds, EveryFileKindIntoEveryHostDepthThatTakesIt)
{
    Reader reader;
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        const int32_t height = c.file.height < 0 ? -c.file.height : c.file.height;
        readAndCompare(reader, fixture::buildBmp(c.file), c.file.width, height, c.hostDepth);
    }
}

// The palette a 16- or 32-bit file delivers: none, as for 24 bits, also when
// the file carries a colour table and where the count default gives 1 entry.
TEST(ReadKinds, DeepFilesDeliverNoPalette)
{
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t clrUsed;
        uint32_t tableEntries;
    };
    const Case cases[] = {
        {"16-bit with a colour table", 16, 4, 4},
        {"32-bit, count default", 32, 0, 0},
        {"32-bit with a colour table", 32, 16, 16},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f = deepFile(2, 2, c.bits, BI_RGB, 40, {});
        f.clrUsed = c.clrUsed;
        f.palette = colourPalette(c.tableEntries);
        HostImage have = makeImage(wholeImage(2, 2, 24));
        have.desc.paletteEntries = 77;
        have.desc.flags = 0xFF;
        ASSERT_EQ(reader.read(fixture::buildBmp(f), have), RESULT_OK);
        EXPECT_EQ(have.desc.paletteEntries, 0);
        EXPECT_EQ(have.desc.flags, 0xFE);
        EXPECT_EQ(have.paletteSnapshot(), std::vector<uint8_t>(1024, 0xEE));
    }
}

// Palette files into a 24-bit image: the colours come from the first
// min(count, 256) entries; an index past the table or a table the file cuts
// short is black; the host's palette buffer gets the table as for any read,
// and a descriptor without one still has its pixels expanded.
TEST(ReadKinds, PaletteExpansionColours)
{
    Reader reader;
    {
        SCOPED_TRACE("8-bit, 3 entries: indices past them are black");
        BmpFile f;
        f.width = 5;
        f.height = 1;
        f.bitCount = 8;
        f.clrUsed = 3;
        f.palette = colourPalette(3);
        f.pixels = {0, 1, 2, 3, 255, 0, 0, 0};
        const Bytes file = fixture::buildBmp(f);
        HostImage have = makeImage(wholeImage(5, 1, 24));
        ASSERT_EQ(reader.read(file, have), RESULT_OK);
        for (uint32_t x = 0; x < 3; ++x) {
            const fixture::Colour c = f.palette[x];
            EXPECT_EQ(have.pixel(x, 0), uint32_t(c.b | c.g << 8 | c.r << 16)) << "column " << x;
        }
        EXPECT_EQ(have.pixel(3, 0), 0u);
        EXPECT_EQ(have.pixel(4, 0), 0u);
        EXPECT_EQ(have.desc.paletteEntries, 3);
    }
    {
        SCOPED_TRACE("1-bit, 300 entries: only the first 256 count, rows still read");
        BmpFile f = paletteFile(9, 2, 1);
        f.clrUsed = 300;
        f.palette = colourPalette(300);
        readAndCompare(reader, fixture::buildBmp(f), 9, 2, 24);
    }
    {
        SCOPED_TRACE("4-bit, table cut short by the pixel data's offset");
        // bfOffBits inside the table: the entries it overlaps are the pixel
        // bytes, as the palette reader reads them.
        BmpFile f = paletteFile(4, 1, 4);
        f.useOffBits = true;
        f.offBits = 54 + 8;   // two entries, then the rows
        f.palette = colourPalette(2);
        readAndCompare(reader, fixture::buildBmp(f), 4, 1, 24);
    }
    {
        SCOPED_TRACE("8-bit, the file ends inside the table");
        BmpFile f;
        f.width = 2;
        f.height = 1;
        f.bitCount = 8;
        f.palette = colourPalette(256);
        f.useOffBits = true;
        f.offBits = 54;   // the rows are the table's first bytes
        Bytes file = fixture::buildBmp(f);
        file.resize(54 + 4 * 3 + 2);   // three entries, half of a fourth
        file[54] = 3;                  // pixel 0: index 3 (its red is missing)
        file[55] = 1;
        readAndCompare(reader, file, 2, 1, 24);
    }
    {
        SCOPED_TRACE("no palette buffer: the pixels are expanded all the same");
        const BmpFile f = paletteFile(6, 2, 2);
        const Bytes file = fixture::buildBmp(f);
        const readmodel::Expected e = readmodel::expectRead(file, 24);
        const HostImageShape layout = wholeImage(6, 2, 24);
        HostImage have = makeImage(layout);
        have.desc.palette = nullptr;
        ASSERT_EQ(reader.read(file, have), RESULT_OK);
        EXPECT_TRUE(sameImage(have, expectedImage(layout, e)));
        EXPECT_EQ(have.desc.paletteEntries, 0);
    }
    {
        SCOPED_TRACE("a table of 8192 entries: the pixels through its first 256");
        BmpFile f = paletteFile(3, 2, 8);
        f.clrUsed = 8192;   // 32768 bytes, of which 1 KiB is read
        const Bytes file = fixture::buildBmp(f);
        BmpFile short256 = f;
        short256.clrUsed = 256;
        const readmodel::Expected e = readmodel::expectRead(fixture::buildBmp(short256), 24);
        const HostImageShape layout = wholeImage(3, 2, 24);
        HostImage have = makeImage(layout);
        have.desc.paletteEntries = 77;
        EXPECT_EQ(reader.read(file, have), RESULT_OK);
        EXPECT_TRUE(sameImage(have, expectedImage(layout, e)));
        EXPECT_EQ(have.desc.paletteEntries, 256);
    }
}

// RLE rows: the delta escape and rows that end early, hand-made, each held to
// the model and to the picture written out.
TEST(ReadKinds, RleDeltaAndEarlyEndOfLine)
{
    struct Case {
        const char* name;
        uint16_t bitCount;
        int32_t width, height;
        Bytes codes;
        int16_t wantResult;
        std::vector<Bytes> wantRows;   // from the top; empty: untouched
    };
    const Bytes none;
    const Case cases[] = {
        {"end of line early: the rest is index 0", 8, 4, 2, {4, 9, 0, 0, 1, 7, 0, 1}, RESULT_OK,
         {{7, 0, 0, 0}, {9, 9, 9, 9}}},
        {"end of bitmap early: the rest of its row is index 0", 8, 4, 3, {4, 9, 0, 0, 2, 7, 0, 1, 4, 8, 0, 0},
         RESULT_OK, {none, {7, 7, 0, 0}, {9, 9, 9, 9}}},
        {"RLE4 end of line early", 4, 5, 2, {5, 0x12, 0, 0, 3, 0x34, 0, 1}, RESULT_OK,
         {{3, 4, 3, 0, 0}, {1, 2, 1, 2, 1}}},
        {"delta along a row", 8, 6, 1, {1, 5, 0, 2, 3, 0, 2, 6, 0, 1}, RESULT_OK, {{5, 0, 0, 0, 6, 6}}},
        {"delta down two rows and right", 8, 4, 4, {2, 5, 0, 2, 1, 2, 1, 6, 0, 0, 4, 7, 0, 1}, RESULT_OK,
         {{7, 7, 7, 7}, {0, 0, 0, 6}, {0, 0, 0, 0}, {5, 5, 0, 0}}},
        {"delta down to the last row, no end of line needed", 8, 3, 2, {3, 5, 0, 2, 0, 1, 0, 1}, RESULT_OK,
         {{0, 0, 0}, {5, 5, 5}}},
        {"delta to the last row's end, then end of bitmap", 8, 3, 2, {0, 2, 3, 1, 0, 1}, RESULT_OK,
         {{0, 0, 0}, {0, 0, 0}}},
        {"delta of 0, 0 changes nothing", 8, 3, 1, {1, 4, 0, 2, 0, 0, 2, 5, 0, 1}, RESULT_OK, {{4, 5, 5}}},
        {"RLE4 delta down", 4, 4, 2, {2, 0x12, 0, 2, 0, 1, 2, 0x34, 0, 1}, RESULT_OK,
         {{0, 0, 3, 4}, {1, 2, 0, 0}}},
        {"delta past the file's width", 8, 3, 2, {3, 5, 0, 0, 1, 6, 0, 2, 3, 0, 0, 1}, ERR_BAD_COMPRESSION,
         {none, {5, 5, 5}}},
        {"delta down to the file's row count", 8, 3, 3, {3, 5, 0, 0, 0, 2, 0, 2, 0, 1}, ERR_BAD_COMPRESSION,
         {none, none, {5, 5, 5}}},
        {"data ends in the row a delta moved to", 8, 3, 3, {3, 5, 0, 0, 0, 2, 1, 1, 1}, RESULT_OK,
         {none, {0, 0, 0}, {5, 5, 5}}},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f;
        f.width = c.width;
        f.height = c.height;
        f.bitCount = c.bitCount;
        f.compression = c.bitCount == 8 ? BI_RLE8 : BI_RLE4;
        f.palette = colourPalette(1u << c.bitCount);
        f.pixels = c.codes;
        const Bytes file = fixture::buildBmp(f);
        for (uint16_t host : {uint16_t(8), uint16_t(24)}) {
            SCOPED_TRACE("into " + std::to_string(host) + " bits");
            const HostImageShape layout = wholeImage(c.width, c.height, host);
            HostImage want = makeImage(layout);
            for (size_t y = 0; y < c.wantRows.size(); ++y) {
                for (size_t x = 0; x < c.wantRows[y].size(); ++x) {
                    const uint8_t i = c.wantRows[y][x];
                    const fixture::Colour col = f.palette[i];
                    want.setPixel(uint32_t(x), uint32_t(y),
                                  host == 8 ? i : uint32_t(col.b | col.g << 8 | col.r << 16));
                }
            }
            const readmodel::Expected e = readmodel::expectRead(file, host);
            EXPECT_EQ(e.result, c.wantResult) << "the model";
            EXPECT_TRUE(sameImage(expectedImage(layout, e), want)) << "the model";
            HostImage have = makeImage(layout);
            ProgressLog log;
            dirtyHeap();
            const int16_t result = reader.read(file, have, &log);
            EXPECT_EQ(result, c.wantResult) << "have " << codeText(result);
            EXPECT_TRUE(sameImage(have, want));
        }
    }
}

// Rows a delta passes over still land in their place and report progress as
// if decoded, and those outside the rectangle are never stored.
TEST(ReadKinds, DeltaRowsKeepTheirPlaceAndProgress)
{
    // 4 x 5 RLE8: row 0 (bottom) 1s, then from the start of row 1 a delta to
    // column 2 of row 4, which ends with a run of 2.
    BmpFile f;
    f.width = 4;
    f.height = 5;
    f.bitCount = 8;
    f.compression = BI_RLE8;
    f.palette = colourPalette(256);
    f.pixels = {4, 1, 0, 0, 0, 2, 2, 3, 2, 2, 0, 1};
    const Bytes file = fixture::buildBmp(f);
    Reader reader;
    // Rectangle rows 1 to 3 of a 4 x 5 image: the file's top three rows land
    // there, the bottom two (the 1s among them) are passed over.
    HostImageShape layout = wholeImage(4, 5, 8);
    layout.top = 1;
    layout.bottom = 3;
    HostImage have = makeImage(layout);
    HostImage want = makeImage(layout);
    const std::vector<Bytes> rows = {{0, 0, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (uint32_t t = 0; t < 3; ++t) std::copy(rows[t].begin(), rows[t].end(), want.row(1 + t));
    ProgressLog log;
    ASSERT_EQ(reader.read(file, have, &log), RESULT_OK);
    EXPECT_TRUE(sameImage(have, want));
    EXPECT_EQ(log.percents, progressFor(3)) << listText(log.percents);
}

// Files READBITMAP does not decode: compressions that do not fit the depth,
// the OS/2 2.x meanings of 3 and 4, bit counts outside the table, depths the
// host image cannot take, masks cut short. The image stays untouched.
TEST(ReadKinds, RefusalsLeaveTheImageUntouched)
{
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        uint32_t headerSize;
        uint16_t host;
        int16_t want;
        size_t cutTo = 0;   // the file's length, when cut short
    };
    const Case cases[] = {
        {"compression 3 on a 1-bit file (Huffman 1D)", 1, 3, 40, 1, ERR_BAD_COMPRESSION},
        {"compression 4 on a 24-bit file (RLE24)", 24, 4, 40, 24, ERR_BAD_COMPRESSION},
        {"compression 4 on an 8-bit file (JPEG)", 8, 4, 40, 8, ERR_BAD_COMPRESSION},
        {"compression 5 on a 32-bit file (PNG)", 32, 5, 40, 24, ERR_BAD_COMPRESSION},
        {"compression 3 on an 8-bit file", 8, 3, 40, 8, ERR_BAD_COMPRESSION},
        {"compression 3 on a 24-bit file", 24, 3, 40, 24, ERR_BAD_COMPRESSION},
        {"compression 6 on a 4-bit file", 4, 6, 40, 8, ERR_BAD_COMPRESSION},
        {"compression 1 on a 16-bit file", 16, 1, 40, 24, ERR_BAD_COMPRESSION},
        {"compression 2 on a 2-bit file", 2, 2, 40, 8, ERR_BAD_COMPRESSION},
        {"compression 7 on a 16-bit file", 16, 7, 40, 24, ERR_BAD_COMPRESSION},
        // In a 64-byte header 3 is Huffman 1D, read on 1-bit files only, and
        // 4 RLE24, read on 24-bit files only.
        {"64-byte header, compression 3 on a 16-bit file", 16, 3, 64, 24, ERR_BAD_COMPRESSION},
        {"64-byte header, compression 3 on a 4-bit file", 4, 3, 64, 8, ERR_BAD_COMPRESSION},
        {"64-byte header, compression 3 on an 8-bit file", 8, 3, 64, 8, ERR_BAD_COMPRESSION},
        {"64-byte header, compression 3 on a 24-bit file", 24, 3, 64, 24, ERR_BAD_COMPRESSION},
        {"64-byte header, compression 3 on a 32-bit file", 32, 3, 64, 24, ERR_BAD_COMPRESSION},
        {"64-byte header, compression 4 on a 1-bit file", 1, 4, 64, 8, ERR_BAD_COMPRESSION},
        {"64-byte header, compression 4 on a 4-bit file", 4, 4, 64, 8, ERR_BAD_COMPRESSION},
        {"64-byte header, compression 4 on an 8-bit file", 8, 4, 64, 8, ERR_BAD_COMPRESSION},
        {"bit count 0 (JPEG or PNG inside)", 0, 0, 40, 24, ERR_BAD_DEPTH},
        {"bit count 0 with compression 5 (PNG)", 0, 5, 40, 24, ERR_BAD_DEPTH},
        {"compression 4 (JPEG) on a 24-bit file", 24, 4, 40, 24, ERR_BAD_COMPRESSION},
        {"bit count 64 with bit fields", 64, 3, 40, 24, ERR_BAD_COMPRESSION},
        {"bit count 64 with compression 1", 64, 1, 124, 24, ERR_BAD_COMPRESSION},
        {"64-bit into an 8-bit image", 64, 0, 40, 8, ERR_BAD_DEPTH},
        {"bit count 48", 48, 0, 40, 24, ERR_BAD_DEPTH},
        {"bit count 12", 12, 0, 40, 24, ERR_BAD_DEPTH},
        {"bit count 3", 3, 0, 40, 8, ERR_BAD_DEPTH},
        {"2-bit into a 1-bit image", 2, 0, 40, 1, ERR_BAD_DEPTH},
        {"16-bit into an 8-bit image", 16, 0, 40, 8, ERR_BAD_DEPTH},
        {"32-bit into a 1-bit image", 32, 3, 40, 1, ERR_BAD_DEPTH},
        {"8-bit into a 1-bit image", 8, 0, 40, 1, ERR_BAD_DEPTH},
        {"24-bit into an 8-bit image", 24, 0, 40, 8, ERR_BAD_DEPTH},
        {"the depth test comes before the compression test", 16, 9, 40, 8, ERR_BAD_DEPTH},
        {"masks cut short after a 40-byte header", 32, 3, 40, 24, ERR_BAD_FORMAT, 54 + 11},
        {"ALPHABITFIELDS: only the colour masks must be there", 16, 6, 40, 24, RESULT_OK, 54 + 12},
        {"cut masks are tested after the compression", 8, 3, 40, 8, ERR_BAD_COMPRESSION, 60},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f;
        f.headerSize = c.headerSize;
        f.width = 2;
        f.height = 2;
        f.bitCount = c.bits;
        f.compression = c.compression;
        if (c.bits >= 1 && c.bits <= 8) f.palette = colourPalette(1u << c.bits);
        if (c.compression == 3 || c.compression == 6) f.masks = {0xF800, 0x07E0, 0x001F, 0x0001};
        f.pixels.assign(64, 0x5A);
        Bytes file = fixture::buildBmp(f);
        if (c.cutTo != 0) file.resize(c.cutTo);
        HostImage have = makeImage(wholeImage(2, 2, c.host));
        have.desc.paletteEntries = 77;
        have.desc.flags = 0xFF;
        const int16_t result = reader.read(file, have);
        EXPECT_EQ(result, c.want) << "have " << codeText(result) << ", want " << codeText(c.want);
        EXPECT_EQ(readmodel::expectRead(file, c.host).result, c.want) << "the model";
        if (c.want == RESULT_OK) continue;
        EXPECT_TRUE(untouched(have, 0xCD));
        EXPECT_EQ(have.desc.paletteEntries, 77);
        EXPECT_EQ(have.desc.flags, 0xFF);
    }
}

// A 24-bit file with bit fields reads as the uncompressed file it is when its
// masks are the standard ones, whichever Windows header carries them (at
// offset 54: behind a 40-byte header, inside the longer ones). Any other
// masks, the alpha kind and the OS/2 header's compression 3 are refused;
// masks cut short are a header that cannot be read.
TEST(ReadKinds, TwentyFourBitFilesWithStandardMasks)
{
    const std::vector<uint32_t> standard = {0x00FF0000, 0x0000FF00, 0x000000FF};
    struct Case {
        const char* name;
        uint32_t headerSize;
        uint32_t compression;
        std::vector<uint32_t> masks;
        int16_t want;
        size_t cutTo = 0;   // the file's length, when cut short
    };
    const Case cases[] = {
        {"40-byte header", 40, 3, standard, RESULT_OK},
        {"56-byte header", 56, 3, standard, RESULT_OK},
        {"108-byte header", 108, 3, standard, RESULT_OK},
        {"124-byte header", 124, 3, standard, RESULT_OK},
        {"red and blue swapped", 40, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, ERR_BAD_COMPRESSION},
        {"zero masks", 108, 3, {0, 0, 0}, ERR_BAD_COMPRESSION},
        {"masks cut short", 40, 3, standard, ERR_BAD_FORMAT, 54 + 11},
        {"alpha bit fields", 40, 6, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, ERR_BAD_COMPRESSION},
        {"64-byte OS/2 header", 64, 3, standard, ERR_BAD_COMPRESSION},
    };
    Reader reader;
    const Picture pic = fixture::patternPicture(5, 3, 24, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile f;
        f.headerSize = c.headerSize;
        f.width = 5;
        f.height = 3;
        f.bitCount = 24;
        f.compression = c.compression;
        f.masks = c.masks;
        f.pixels = fixture::packRows(pic, 24);
        Bytes file = fixture::buildBmp(f);
        if (c.cutTo != 0) file.resize(c.cutTo);
        const HostImageShape layout = wholeImage(5, 3, 24);
        HostImage have = makeImage(layout);
        const int16_t result = reader.read(file, have);
        EXPECT_EQ(result, c.want) << "have " << codeText(result) << ", want " << codeText(c.want);
        if (c.want != RESULT_OK) {
            EXPECT_TRUE(untouched(have, 0xCD));
            continue;
        }
        HostImage want = makeImage(layout);
        placePicture(want, pic);
        EXPECT_TRUE(sameImage(have, want));
    }
}

// An info header shorter than 40 bytes gives 0 past its size: the 16-byte
// OS/2 2.x header's palette follows it at offset 30, and none of its colours
// becomes the compression or the colour count.
TEST(ReadKinds, ShortInfoHeaderGivesZeroPastItsSize)
{
    Reader reader;
    for (uint16_t host : {uint16_t(8), uint16_t(24)}) {
        SCOPED_TRACE("into " + std::to_string(host));
        BmpFile f = paletteFile(5, 3, 8, BI_RGB, 16);
        f.exactHeader = true;
        // Entries whose bytes, read as the 40-byte header's later fields,
        // would say RLE8 and a count of 2.
        f.palette[0] = {1, 0, 0, 0};   // offset 30..33: biCompression
        f.palette[4] = {2, 0, 0, 0};   // offset 46..49: biClrUsed
        readAndCompare(reader, fixture::buildBmp(f), 5, 3, host);
    }
}

// The rarer kinds and the answers about tables, masks and offsets, held to
// the model pixel for pixel: RLE24 codes with every escape, cut and
// malformed; Huffman 1D rows with every layout, make-up codes, bad codes
// and cut streams; 64-bit levels; compressed rows whose codes pass 64 KiB;
// 9000-entry colour tables; pixel data 2 GiB or more in (ERR_FILE_IO).
TEST(ReadKinds, RarerKindsAndNewAnswersMatchTheModel)
{
    using fixture::RleStream;
    using fixture::T4Stream;
    struct Case {
        std::string name;
        Bytes file;
        uint16_t host;
        int16_t want;
    };
    std::vector<Case> cases;

    // RLE24.
    cases.push_back(
        {"RLE24 from the encoder", fixture::rle24Bmp(fixture::realisticPicture(12, 6, 24, 7)), 24, RESULT_OK});
    RleStream e24;
    e24.run24(3, 0x112233).absolute24({0xA1B2C3, 0x445566, 0x778899}).run24(2, 0xFF0000).endOfLine();
    e24.absolute24({1, 2, 3, 0x040506}).run24(4, 0x00FF00).endOfLine();
    e24.run24(2, 0x0000FF).endOfLine();
    e24.run24(8, 0x808080).endOfBitmap();
    cases.push_back(
        {"RLE24 escapes, padded and unpadded absolute runs", fixture::rle24Bmp(8, 4, e24.bytes()), 24, RESULT_OK});
    RleStream m24;
    m24.run24(2, 0x010203).delta(3, 0).run24(1, 0x0A0B0C).endOfLine().delta(1, 2).run24(2, 0x102030).endOfLine();
    m24.run24(6, 0x405060).endOfBitmap();
    cases.push_back({"RLE24 deltas along a row and down", fixture::rle24Bmp(6, 5, m24.bytes()), 24, RESULT_OK});
    Bytes cut24 = fixture::rle24Bmp(fixture::realisticPicture(16, 6, 24, 8));
    cut24.resize(78 + (cut24.size() - 78) / 2);
    cases.push_back({"RLE24 cut inside a row", cut24, 24, RESULT_OK});
    cases.push_back({"RLE24 run past the row",
                     fixture::rle24Bmp(6, 2, RleStream().run24(6, 0x123456).endOfLine().run24(7, 1).bytes()), 24,
                     ERR_BAD_COMPRESSION});
    RleStream nowhere24, nowhere8;
    for (int i = 0; i < 16400; ++i) {
        nowhere24.delta(0, 0);
        nowhere8.delta(0, 0);
    }
    nowhere24.run24(2, 0x223344).endOfBitmap();
    nowhere8.run(2, 7).endOfBitmap();
    cases.push_back(
        {"RLE24 row of deltas past 64 KiB", fixture::rle24Bmp(40, 1, nowhere24.bytes()), 24, ERR_BAD_COMPRESSION});
    cases.push_back(
        {"RLE8 row of deltas past 64 KiB", fixture::rleBmp(40, 1, 8, nowhere8.bytes()), 8, ERR_BAD_COMPRESSION});
    Bytes justInside = fixture::rleBmp(40, 1, 8, nowhere8.bytes());
    justInside.resize(14 + 40 + 1024 + 65535);
    cases.push_back({"RLE8 row of deltas cut 1 byte before 64 KiB", justInside, 8, RESULT_OK});
    Bytes atLimit = fixture::rleBmp(40, 1, 8, nowhere8.bytes());
    atLimit.resize(14 + 40 + 1024 + 65536);
    cases.push_back({"RLE8 row of deltas cut at 64 KiB", atLimit, 8, ERR_BAD_COMPRESSION});

    // Huffman 1D.
    const fixture::Picture p1 = fixture::patternPicture(20, 6, 1, 9);
    for (uint16_t host : {uint16_t(1), uint16_t(8), uint16_t(24)}) {
        cases.push_back({"Huffman into " + std::to_string(host), fixture::huffmanBmp(p1), host, RESULT_OK});
    }
    fixture::T4Layout bare;
    bare.eolBeforeFirst = false;
    bare.eolAfterRows = false;
    bare.rtc = false;
    cases.push_back(
        {"Huffman without EOLs", fixture::huffmanBmp(fixture::patternPicture(13, 5, 1, 10), bare), 1, RESULT_OK});
    fixture::T4Layout aligned;
    aligned.alignEols = true;
    aligned.fillZeros = 3;
    cases.push_back({"Huffman with fill, EOLs on byte boundaries",
                     fixture::huffmanBmp(fixture::patternPicture(9, 4, 1, 12), aligned), 8, RESULT_OK});
    {
        T4Stream s;
        s.eol();
        uint32_t rows = 0;
        for (uint32_t m = 64; m <= fixture::T4_LONGEST_MAKE_UP; m += 64, ++rows)
            s.row({m + rows % 2, 4000 - m - rows % 2}).eol();
        s.row({0, 4000}).eol().row({3000, 999, 1}).rtc();
        cases.push_back({"Huffman make-up codes of every size", fixture::huffmanBmp(4000, int32_t(rows + 2), s.bytes()),
                         1, RESULT_OK});
    }
    cases.push_back({"Huffman bad code in the second row",
                     fixture::huffmanBmp(8, 2, T4Stream().eol().row({8}).eol().bits("0111").bits("000000001").bytes()),
                     8, ERR_BAD_COMPRESSION});
    cases.push_back({"Huffman runs past the width",
                     fixture::huffmanBmp(8, 2, T4Stream().eol().row({2, 6}).eol().row({5, 5}).bytes()), 1,
                     ERR_BAD_COMPRESSION});
    Bytes cutHuffman = fixture::huffmanBmp(fixture::patternPicture(40, 8, 1, 13));
    cutHuffman.resize(86 + (cutHuffman.size() - 86) / 2);
    cases.push_back({"Huffman cut inside a row", cutHuffman, 24, RESULT_OK});
    cases.push_back({"Huffman RTC before the last rows",
                     fixture::huffmanBmp(6, 5, T4Stream().eol().row({2, 4}).eol().row({6}).rtc().row({6}).bytes()), 1,
                     RESULT_OK});
    cases.push_back({"Huffman width 0", fixture::huffmanBmp(0, 2, T4Stream().eol().row({0}).rtc().bytes()), 1,
                     ERR_BAD_COMPRESSION});
    cases.push_back({"Huffman fill past 64 KiB",
                     fixture::huffmanBmp(7, 1, T4Stream().eol(65536 * 8 + 16).row({7}).rtc().bytes()), 1,
                     ERR_BAD_COMPRESSION});

    // 64-bit levels below 0, in the linear part, at, around and above 1.0.
    const int16_t levels[] = {-32768, -1, 0, 1, 25, 26, 100, 1000, 4096, 8191, 8192, 8193, 20000, 32767};
    std::vector<fixture::Deep64> px;
    for (uint32_t k = 0; k < 15; ++k) px.push_back({levels[k % 14], levels[(k + 5) % 14], levels[(k + 9) % 14], 0});
    cases.push_back({"64-bit levels", fixture::deep64Bmp(5, 3, px), 24, RESULT_OK});
    cases.push_back({"64-bit top-down", fixture::deep64Bmp(5, -3, px), 24, RESULT_OK});
    Bytes cutDeep = fixture::deep64Bmp(5, 3, px);
    cutDeep.resize(cutDeep.size() - 5 * 8 - 3);
    cases.push_back({"64-bit cut inside a pixel", cutDeep, 24, RESULT_OK});

    // Long colour tables: the first 256 entries.
    for (uint16_t bits : {uint16_t(1), uint16_t(8)}) {
        for (uint16_t host : {uint16_t(8), uint16_t(24)}) {
            BmpFile f = paletteFile(6, 3, bits);
            f.clrUsed = 9000;
            f.palette = colourPalette(9000);
            cases.push_back({std::to_string(bits) + "-bit, 9000 entries, into " + std::to_string(host),
                             fixture::buildBmp(f), host, RESULT_OK});
        }
    }

    // Pixel data where no seek reaches.
    BmpFile distant = paletteFile(4, 2, 8);
    distant.useOffBits = true;
    distant.offBits = 0x80000000u;
    cases.push_back({"8-bit, bfOffBits 2^31", fixture::buildBmp(distant), 8, ERR_FILE_IO});
    Bytes distantRle = fixture::rle24Bmp(4, 2, RleStream().run24(4, 0x010101).endOfBitmap().bytes());
    fixture::putLE32(distantRle, fixture::off::bfOffBits, 0xFFFFFFFFu);
    cases.push_back({"RLE24, bfOffBits 2^32 - 1", distantRle, 24, ERR_FILE_IO});
    Bytes distantHuffman = fixture::huffmanBmp(p1);
    fixture::putLE32(distantHuffman, fixture::off::bfOffBits, 0x90000000u);
    cases.push_back({"Huffman into 24, bfOffBits past 2^31", distantHuffman, 24, ERR_FILE_IO});

    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t width = int32_t(fixture::getLE32(c.file, fixture::off::biWidth));
        const int32_t height = int32_t(fixture::getLE32(c.file, fixture::off::biHeight));
        // A picture without columns still goes into a 1-pixel-wide image.
        readAndCompare(reader, c.file, std::max(width, 1), height < 0 ? -height : height, c.host, c.want);
    }
}
