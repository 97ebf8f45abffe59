// SPDX-License-Identifier: MIT
// libtiff as the Huffman 1D decoder's independent oracle (Linux builds:
// libtiff is Debian's i386 library; the Windows build reports the tests
// skipped). A stream is wrapped in a one-strip TIFF (compression 3, CCITT
// Group 3 fax, T4Options 0, FillOrder 1, MinIsWhite) for libtiff to decode,
// and libtiff's own encoder makes streams of every run length for ours to
// read. libtiff's Group 3 reader looks for an EOL before each row, so the
// streams it is given have one; those it writes have one too, and no RTC:
// the data ends with the last row, its last byte's spare bits 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp.h"
#include "decode/huffman_1d.h"
#include "tests/decode/huffman_bits.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/row_results.h"

#if BMP_HAVE_LIBTIFF

#include <tiffio.h>

#include "support/temp_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packed 1-bit rows, top row first, most significant bit first, 1 black.
struct Rows {
    uint32_t width = 0;
    std::vector<Bytes> rows;
};

// Tags of a one-strip Group 3 1-D fax image of the rows' shape.
void setFaxTags(TIFF* tif, uint32_t width, uint32_t height, uint32_t t4Options = 0)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, t4Options);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
}

class LibTiff {
public:
    LibTiff() : dir_(TempPlace::MEMORY) { TIFFSetWarningHandler(nullptr); }

    // libtiff's decode of a stream of `height` rows of `width` pixels.
    Rows decode(const Bytes& stream, uint32_t width, uint32_t height)
    {
        const std::string file = dir_.path("wrapped.tif");
        TIFF* out = TIFFOpen(file.c_str(), "w");
        EXPECT_NE(out, nullptr);
        if (out == nullptr) return {};
        setFaxTags(out, width, height);
        Bytes copy = stream;
        EXPECT_EQ(TIFFWriteRawStrip(out, 0, copy.data(), tmsize_t(copy.size())), tmsize_t(copy.size()));
        TIFFClose(out);
        TIFF* in = TIFFOpen(file.c_str(), "r");
        EXPECT_NE(in, nullptr);
        if (in == nullptr) return {};
        Rows r;
        r.width = width;
        for (uint32_t y = 0; y < height; ++y) {
            Bytes row((width + 7) / 8, 0);
            EXPECT_EQ(TIFFReadScanline(in, row.data(), y, 0), 1) << "row " << y;
            r.rows.push_back(row);
        }
        TIFFClose(in);
        return r;
    }

    // libtiff's encoding of the rows: the raw bytes of its one strip.
    Bytes encode(const Rows& rows, uint32_t t4Options)
    {
        const std::string file = dir_.path("encoded.tif");
        TIFF* out = TIFFOpen(file.c_str(), "w");
        EXPECT_NE(out, nullptr);
        if (out == nullptr) return {};
        setFaxTags(out, rows.width, uint32_t(rows.rows.size()), t4Options);
        for (uint32_t y = 0; y < rows.rows.size(); ++y) {
            Bytes row = rows.rows[y];
            EXPECT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1) << "row " << y;
        }
        TIFFClose(out);
        TIFF* in = TIFFOpen(file.c_str(), "r");
        EXPECT_NE(in, nullptr);
        if (in == nullptr) return {};
        const uint64_t* counts = nullptr;
        EXPECT_EQ(TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &counts), 1);
        Bytes raw(counts != nullptr ? size_t(counts[0]) : 0);
        EXPECT_EQ(TIFFReadRawStrip(in, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
        TIFFClose(in);
        return raw;
    }

private:
    TempDir dir_;
};

// Our decoder over the stream, row after row with the bit position carried
// on; the answer after the last row in *after.
Rows decodeOurs(const Bytes& stream, uint32_t width, uint32_t height, int32_t* after)
{
    Rows r;
    r.width = width;
    uint32_t bit = 0;
    for (uint32_t y = 0; y < height; ++y) {
        Bytes row((width + 7) / 8, 0xEE);
        const int32_t taken =
            decodeHuffmanBits(row.data(), stream.data(), uint32_t(stream.size()), bit, uint16_t(width));
        EXPECT_GT(taken, 0) << "row " << y << ": " << rowResultText(taken);
        if (taken <= 0) return r;
        bit += uint32_t(taken);
        r.rows.push_back(row);
    }
    Bytes scratch((width + 7) / 8);
    *after = decodeHuffmanBits(scratch.data(), stream.data(), uint32_t(stream.size()), bit, uint16_t(width));
    return r;
}

constexpr uint32_t WIDTH = 6000;

// The run lengths that matter: every terminating length and past it, every
// make-up size with the shortest and longest terminating code behind it,
// and runs that take two make-up codes.
std::vector<uint32_t> lengths()
{
    std::vector<uint32_t> out;
    for (uint32_t n = 0; n <= 300; ++n) out.push_back(n);
    for (uint32_t m = 64; m <= 2560; m += 64) {
        out.push_back(m);
        out.push_back(m + 63);
    }
    for (uint32_t n : {2623u, 2624u, 2687u, 2688u, 2999u}) out.push_back(n);
    return out;
}

// One row per length n: n white, n black, white to the width; then rows of
// short runs of both colours, starting black or white.
fixture::Picture runPicture()
{
    const std::vector<uint32_t> ns = lengths();
    fixture::Picture pic;
    pic.width = int32_t(WIDTH);
    pic.height = int32_t(ns.size()) + 8;
    pic.px.assign(size_t(pic.width) * size_t(pic.height), 0);
    for (size_t y = 0; y < ns.size(); ++y) {
        for (uint32_t x = ns[y]; x < 2 * ns[y]; ++x) pic.at(int32_t(x), int32_t(y)) = 1;
    }
    uint32_t state = 12345;
    for (int32_t y = int32_t(ns.size()); y < pic.height; ++y) {
        uint32_t x = 0;
        bool black = y % 2 == 0;
        while (x < WIDTH) {
            state = state * 1103515245u + 12345u;
            const uint32_t run = 1 + (state >> 16) % (y % 4 == 0 ? 9u : 140u);
            for (uint32_t k = 0; k < run && x < WIDTH; ++k, ++x) pic.at(int32_t(x), y) = black ? 1 : 0;
            black = !black;
        }
    }
    return pic;
}

// The picture's rows as stored in the file, bottom row first (the order
// encodeHuffman1d writes them).
Rows fileRows(const fixture::Picture& pic)
{
    Rows r;
    r.width = uint32_t(pic.width);
    for (int32_t y = pic.height - 1; y >= 0; --y) {
        Bytes row((r.width + 7) / 8, 0);
        for (int32_t x = 0; x < pic.width; ++x) {
            if (pic.at(x, y) != 0) row[size_t(x) / 8] = uint8_t(row[size_t(x) / 8] | 0x80u >> (x % 8));
        }
        r.rows.push_back(row);
    }
    return r;
}

}  // namespace

// Streams of the fixture's encoder, with EOLs before each row (and, in one
// layout, fill before them), decode in libtiff as in ours.
TEST(Huffman1dLibtiff, OurDecodeMatchesLibtiffs)
{
    LibTiff tiff;
    const fixture::Picture pic = runPicture();
    const Rows want = fileRows(pic);
    for (const fixture::T4Layout& layout : {fixture::T4Layout{}, fixture::T4Layout{true, true, true, 7, false},
                                            fixture::T4Layout{true, true, true, 0, true}}) {
        SCOPED_TRACE("fill " + std::to_string(layout.fillZeros) + (layout.alignEols ? ", aligned EOLs" : ""));
        const Bytes stream = fixture::encodeHuffman1d(pic, layout);
        const Rows theirs = tiff.decode(stream, WIDTH, uint32_t(pic.height));
        int32_t after = 0;
        const Rows ours = decodeOurs(stream, WIDTH, uint32_t(pic.height), &after);
        ASSERT_EQ(theirs.rows.size(), want.rows.size());
        ASSERT_EQ(ours.rows.size(), want.rows.size());
        for (size_t y = 0; y < want.rows.size(); ++y) {
            ASSERT_EQ(theirs.rows[y], want.rows[y]) << "libtiff, file row " << y;
            ASSERT_EQ(ours.rows[y], theirs.rows[y]) << "file row " << y;
        }
        EXPECT_EQ(after, ROW_END_OF_DATA) << rowResultText(after);
    }
}

// libtiff's encoder writes an EOL before each row and no RTC; our decoder
// reads its rows back, and behind the last one finds only the spare bits,
// which start no row: incomplete (the row loop has read all rows by then).
// With T4Options' fill bits, libtiff pads each EOL to end on a byte: fill
// that our decoder passes over too.
TEST(Huffman1dLibtiff, OurDecoderReadsLibtiffsStreams)
{
    LibTiff tiff;
    for (uint32_t options : {0u, uint32_t(GROUP3OPT_FILLBITS)}) {
        for (uint32_t width : {1u, 7u, 8u, 9u, 1728u, WIDTH}) {
            SCOPED_TRACE("T4Options " + std::to_string(options) + ", width " + std::to_string(width));
            fixture::Picture pic = runPicture();
            if (width != WIDTH) {
                // The same rows cut to the width.
                fixture::Picture cut;
                cut.width = int32_t(width);
                cut.height = pic.height;
                for (int32_t y = 0; y < pic.height; ++y) {
                    for (int32_t x = 0; x < int32_t(width); ++x) cut.px.push_back(pic.at((x + y) % pic.width, y));
                }
                pic = cut;
            }
            const Rows rows = fileRows(pic);
            const Bytes stream = tiff.encode(rows, options);
            ASSERT_GE(stream.size(), 2u);
            // It starts with an EOL, as libtiff's reader wants: at the
            // stream's first bit, or padded to end on the second byte.
            EXPECT_EQ(stream[0], 0x00);
            EXPECT_EQ(stream[1], options == 0 ? stream[1] | 0x10 : 0x01);
            EXPECT_EQ(stream[1] & 0xE0, 0x00);
            int32_t after = 0;
            const Rows ours = decodeOurs(stream, width, uint32_t(rows.rows.size()), &after);
            ASSERT_EQ(ours.rows.size(), rows.rows.size());
            for (size_t y = 0; y < rows.rows.size(); ++y) ASSERT_EQ(ours.rows[y], rows.rows[y]) << "row " << y;
            EXPECT_EQ(after, ROW_INCOMPLETE) << rowResultText(after);
        }
    }
}

#else

TEST(Huffman1dLibtiff, NeedsLibtiff)
{
    GTEST_SKIP() << "libtiff, the oracle, is Debian's i386 Linux library; the Windows build has none";
}

#endif
