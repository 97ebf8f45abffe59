// SPDX-License-Identifier: MIT
// The RLE8 and RLE4 row decoders and the nibble spreading, each case through the
// reference decoders of tests/support as well. Codes sit at the very end of a
// buffer that a guard page follows; the reference's output row is exactly
// `width` bytes and the module's width + RLE_STORE_MARGIN before another
// guard page, so reading past the bytes available or storing past the margin
// crashes. Hand-made rows pin down every code and escape; every truncation of
// a good row must answer "incomplete"; rows of an independent encoder decode
// back to their picture; both of the module's ways to store a run meet the
// reference at every run length. A row's width is given as a signed 16-bit
// count, the decoders' capacity its 16 bits: a negative width is a capacity
// past the decoders' limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "decode/nibble_spreading.h"
#include "decode/rle4_decoder.h"
#include "decode/rle8_decoder.h"
#include "decode/rle_rows.h"
#include "support/bmp_fixture.h"
#include "support/guarded_buffer.h"
#include "support/hex_text.h"
#include "support/rle_reference.h"
#include "support/row_results.h"
#include "tests/decode/truncations.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum class Kind { Rle8, Rle4 };

const char* kindName(Kind k) { return k == Kind::Rle8 ? "RLE8" : "RLE4"; }

constexpr uint8_t UNTOUCHED = 0xEE;   // output bytes the decoder must not write

struct Decoded {
    int32_t result;
    Bytes out;
    RowCursor cursor;
};

// The module's ways to decode a row: word stores, and SSE2 stores where the
// processor has SSE2 (the row loop asks once per read). Each is held to the
// reference, so the word stores keep their coverage on an SSE2 machine.
using ModuleDecoder = RowDecoder;

struct ModuleWay {
    const char* name;
    ModuleDecoder rle8;
    ModuleDecoder rle4;
};

std::vector<ModuleWay> moduleWays()
{
    std::vector<ModuleWay> ways{{"word stores", decodeRle8RowPlain, decodeRle4RowPlain}};
    if (processorFeatures().sse2) ways.push_back({"SSE2 stores", decodeRle8RowSse2, decodeRle4RowSse2});
    return ways;
}

// The module's decoder over the first `available` bytes of codes (the last
// of them before a guard page), its output row width + RLE_STORE_MARGIN bytes
// before another: the reference's result and cursor, and its pixels before
// cursor.reached. Each way of moduleWays.
void expectModuleAgrees(Kind kind, int16_t width, const Bytes& codes, size_t available, uint16_t fileWidth,
                        uint16_t start, const int32_t referenceResult, const Bytes& referenceOut,
                        const RowCursor& referenceCursor)
{
    const size_t outBytes = (width < 0 ? 0 : size_t(width)) + RLE_STORE_MARGIN;
    GuardedBuffer src(available, GuardSide::After);
    for (size_t k = 0; k < available; ++k) src.data()[k] = codes[k];
    for (const ModuleWay& way : moduleWays()) {
        SCOPED_TRACE(way.name);
        GuardedBuffer out(outBytes, GuardSide::After, UNTOUCHED);
        RowCursor cursor;
        cursor.capacity = uint16_t(width);
        cursor.fileWidth = fileWidth;
        cursor.start = start;
        const ModuleDecoder decoder = kind == Kind::Rle8 ? way.rle8 : way.rle4;
        const int32_t r = rowCode(decoder(out.data(), src.data(), uint32_t(available), cursor));
        EXPECT_EQ(r, referenceResult) << "the module's decoder: have " << rowResultText(r) << ", want "
                                      << rowResultText(referenceResult);
        EXPECT_EQ(cursor.fileWidth, fileWidth) << "an input changed";
        EXPECT_EQ(cursor.start, start) << "an input changed";
        if (r < 2 && r != ROW_END_OF_BITMAP) continue;   // the row is discarded
        EXPECT_EQ(cursor.reached, referenceCursor.reached);
        EXPECT_EQ(cursor.rowsDown, referenceCursor.rowsDown);
        if (referenceCursor.rowsDown != 0) {
            EXPECT_EQ(cursor.nextColumn, referenceCursor.nextColumn);
        }
        ASSERT_LE(cursor.reached, referenceOut.size());
        EXPECT_EQ(Bytes(out.data(), out.data() + cursor.reached),
                  Bytes(referenceOut.begin(), referenceOut.begin() + cursor.reached))
            << "the module's decoder, pixels before cursor.reached";
    }
}

// Decodes the first `available` bytes of codes with the reference, placed so
// that byte `available` is the first byte of a guard page; the output row of
// `width` bytes ends at another guard page. The file is `fileWidth` pixels
// wide (-1: as wide as the row) and the row's codes start at column `start`.
// The module's decoder must agree (expectModuleAgrees).
Decoded decode(Kind kind, int16_t width, const Bytes& codes, size_t available, int32_t fileWidth = -1,
               uint16_t start = 0)
{
    const size_t outBytes = width < 0 ? 0 : size_t(width);
    GuardedBuffer src(available, GuardSide::After);
    for (size_t k = 0; k < available; ++k) src.data()[k] = codes[k];
    GuardedBuffer out(outBytes, GuardSide::After, UNTOUCHED);
    RowCursor cursor;
    cursor.capacity = uint16_t(width);
    cursor.fileWidth = uint16_t(fileWidth < 0 ? (width < 0 ? 0 : width) : fileWidth);
    cursor.start = start;
    const int32_t r = kind == Kind::Rle8 ? decodeRle8Row(out.data(), src.data(), uint32_t(available), cursor)
                                         : decodeRle4Row(out.data(), src.data(), uint32_t(available), cursor);
    Decoded d{r, Bytes(out.data(), out.data() + outBytes), cursor};
    expectModuleAgrees(kind, width, codes, available, cursor.fileWidth, start, d.result, d.out, d.cursor);
    return d;
}

Bytes withData(Bytes head, size_t n, uint8_t first)
{
    for (size_t k = 0; k < n; ++k) head.push_back(uint8_t(first + k));
    return head;
}

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }

struct Row {
    const char* name;
    Kind kind;
    int16_t width;
    Bytes codes;
    int32_t want;
    Bytes wantOut;   // the whole output row after the call
};

const uint8_t E = UNTOUCHED;

// Every code and escape, the width rule and the pad bytes.
std::vector<Row> rows()
{
    return {
        // ---- RLE8 ----
        {"end of line only", Kind::Rle8, 4, {0, 0}, 2, {E, E, E, E}},
        {"runs then end of line", Kind::Rle8, 8, {3, 0x11, 2, 0x22, 0, 0}, 6,
         {0x11, 0x11, 0x11, 0x22, 0x22, E, E, E}},
        {"absolute of 3 takes a pad byte", Kind::Rle8, 8, {0, 3, 0xA1, 0xB2, 0xC3, 0, 0, 0}, 8,
         {0xA1, 0xB2, 0xC3, E, E, E, E, E}},
        {"absolute of 4 takes no pad byte", Kind::Rle8, 4, {0, 4, 1, 2, 3, 4, 0, 0}, 8, {1, 2, 3, 4}},
        {"absolute of 255 with pad", Kind::Rle8, 255, cat(withData({0, 255}, 255, 0), {0, 0, 0}), 260,
         withData({}, 255, 0)},
        {"run of 255", Kind::Rle8, 300, {255, 0x42, 0, 0}, 4, cat(filled(255, 0x42), filled(45, E))},
        {"runs fill the row exactly, end of line", Kind::Rle8, 3, {3, 7, 0, 0}, 4, {7, 7, 7}},
        {"runs fill the row exactly, end of bitmap", Kind::Rle8, 3, {3, 7, 0, 1}, ROW_END_OF_BITMAP, {7, 7, 7}},
        {"full row then a run of 1", Kind::Rle8, 3, {3, 7, 1, 7, 0, 0}, ROW_MALFORMED, {7, 7, 7}},
        {"end of bitmap keeps the pixels before it", Kind::Rle8, 4, {2, 9, 0, 1}, ROW_END_OF_BITMAP,
         {9, 9, E, E}},
        {"run longer than the row", Kind::Rle8, 3, {5, 0x11, 0, 0}, ROW_MALFORMED, {E, E, E}},
        {"run longer than what is left", Kind::Rle8, 4, {2, 1, 3, 2, 0, 0}, ROW_MALFORMED, {1, 1, E, E}},
        {"absolute longer than the row", Kind::Rle8, 3, cat(withData({0, 5}, 5, 1), {0, 0, 0}),
         ROW_MALFORMED, {E, E, E}},
        {"delta down ends the row after its offsets", Kind::Rle8, 8, {0, 2, 1, 1, 0, 0}, 4, filled(8, E)},
        {"delta along the row writes index 0", Kind::Rle8, 8, {2, 9, 0, 2, 3, 0, 1, 7, 0, 0}, 10,
         {9, 9, 0, 0, 0, 7, E, E}},
        {"delta of 0, 0 changes nothing", Kind::Rle8, 4, {1, 5, 0, 2, 0, 0, 1, 6, 0, 0}, 10, {5, 6, E, E}},
        {"delta to the row's end, then end of line", Kind::Rle8, 4, {1, 5, 0, 2, 3, 0, 0, 0}, 8, {5, 0, 0, 0}},
        {"delta one past the row's end", Kind::Rle8, 4, {1, 5, 0, 2, 4, 0, 0, 0}, ROW_MALFORMED,
         {5, E, E, E}},
        {"delta down past the row's end", Kind::Rle8, 4, {0, 2, 5, 1}, ROW_MALFORMED, {E, E, E, E}},
        {"width 0: end of line", Kind::Rle8, 0, {0, 0}, 2, {}},
        {"width 0: end of bitmap", Kind::Rle8, 0, {0, 1}, ROW_END_OF_BITMAP, {}},
        {"width 0: any run", Kind::Rle8, 0, {1, 5, 0, 0}, ROW_MALFORMED, {}},
        {"width 0: any absolute run", Kind::Rle8, 0, {0, 3, 1, 2, 3, 0, 0, 0}, ROW_MALFORMED, {}},
        {"negative width", Kind::Rle8, -1, {0, 0}, ROW_MALFORMED, {}},
        {"width 32768 is negative", Kind::Rle8, int16_t(uint16_t(32768)), {0, 0}, ROW_MALFORMED, {}},
        // ---- RLE4 ----
        {"run of 4, absolute run of 3, end of line", Kind::Rle4, 8, {4, 0x12, 0, 3, 0x34, 0x50, 0, 0}, 8,
         {1, 2, 1, 2, 3, 4, 5, E}},
        {"encoded run alternates nibbles", Kind::Rle4, 3, {3, 0x12, 0, 0}, 4, {1, 2, 1}},
        {"encoded run of one nibble value", Kind::Rle4, 5, {5, 0x77, 0, 0}, 4, {7, 7, 7, 7, 7}},
        {"absolute of 3 nibbles: 2 bytes, no pad", Kind::Rle4, 3, {0, 3, 0x12, 0x3F, 0, 0}, 6, {1, 2, 3}},
        {"absolute of 4 nibbles: 2 bytes, no pad", Kind::Rle4, 4, {0, 4, 0x12, 0x34, 0, 0}, 6, {1, 2, 3, 4}},
        {"absolute of 5 nibbles: 3 bytes and a pad", Kind::Rle4, 5, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}, 8,
         {1, 2, 3, 4, 5}},
        {"absolute of 6 nibbles: 3 bytes and a pad", Kind::Rle4, 6, {0, 6, 0x12, 0x34, 0x56, 0, 0, 0}, 8,
         {1, 2, 3, 4, 5, 6}},
        {"runs fill the row exactly, end of bitmap", Kind::Rle4, 4, {4, 0xAB, 0, 1}, ROW_END_OF_BITMAP,
         {0xA, 0xB, 0xA, 0xB}},
        {"full row then a run of 1", Kind::Rle4, 2, {2, 0xAB, 1, 0xCC, 0, 0}, ROW_MALFORMED, {0xA, 0xB}},
        {"run longer than the row", Kind::Rle4, 3, {4, 0x12, 0, 0}, ROW_MALFORMED, {E, E, E}},
        {"absolute longer than the row", Kind::Rle4, 4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}, ROW_MALFORMED,
         {E, E, E, E}},
        {"delta down ends the row after its offsets", Kind::Rle4, 8, {3, 0x12, 0, 2, 1, 1, 0, 0}, 6,
         {1, 2, 1, E, E, E, E, E}},
        {"delta along the row writes index 0", Kind::Rle4, 8, {3, 0x12, 0, 2, 2, 0, 2, 0x34, 0, 0}, 10,
         {1, 2, 1, 0, 0, 3, 4, E}},
        {"delta one past the row's end", Kind::Rle4, 4, {0, 2, 5, 0, 0, 0}, ROW_MALFORMED, {E, E, E, E}},
        {"width 0: end of bitmap", Kind::Rle4, 0, {0, 1}, ROW_END_OF_BITMAP, {}},
        {"width 0: any run", Kind::Rle4, 0, {1, 0x50, 0, 0}, ROW_MALFORMED, {}},
        {"negative width", Kind::Rle4, -2, {0, 0}, ROW_MALFORMED, {}},
    };
}

// 255 nibbles: 128 data bytes (the last low nibble ignored), no pad.
Row absolute255Nibbles()
{
    Bytes codes = {0, 255};
    Bytes want;
    for (unsigned k = 0; k < 128; ++k) {
        codes.push_back(uint8_t((k % 16) << 4 | ((k + 5) % 16)));
        want.push_back(uint8_t(k % 16));
        if (k < 127) want.push_back(uint8_t((k + 5) % 16));
    }
    codes.push_back(0);
    codes.push_back(0);
    return {"absolute of 255 nibbles", Kind::Rle4, 255, codes, 132, want};
}

std::vector<Row> allRows()
{
    std::vector<Row> all = rows();
    all.push_back(absolute255Nibbles());
    return all;
}

}  // namespace

TEST(RleDecoders, EachCodeAndEscapeWithAllBytesAvailable)
{
    for (const Row& r : allRows()) {
        SCOPED_TRACE(std::string(kindName(r.kind)) + " " + r.name + ", width " + std::to_string(r.width) +
                     ", codes " + hexText(r.codes.data(), r.codes.size(), 32));
        const Decoded d = decode(r.kind, r.width, r.codes, r.codes.size());
        EXPECT_EQ(d.result, r.want) << "have " << rowResultText(d.result) << ", want " << rowResultText(r.want);
        EXPECT_EQ(d.out, r.wantOut) << "have " << hexText(d.out.data(), d.out.size(), 32) << "\nwant "
                                    << hexText(r.wantOut.data(), r.wantOut.size(), 32);
    }
}

// A row that is complete in its bytes (a count or end of bitmap) answers
// "incomplete" for every shorter supply of bytes: its ending escape is its
// last code, and nothing at or beyond the supply is read (the guard page).
TEST(RleDecoders, EveryTruncationOfACompleteRowIsIncomplete)
{
    for (const Row& r : allRows()) {
        SCOPED_TRACE(std::string(kindName(r.kind)) + " " + r.name);
        expectShorterSuppliesIncomplete(r.want, r.codes.size(), [&r](size_t available) {
            return decode(r.kind, r.width, r.codes, available).result;
        });
    }
}

// When the code bytes already prove the row malformed, that is the answer,
// even though the bytes behind them are missing; otherwise it is incomplete.
TEST(RleDecoders, MalformedBeatsIncompleteOnlyWhenTheCodeProvesIt)
{
    struct Case {
        const char* name;
        Kind kind;
        int16_t width;
        Bytes codes;
        int32_t want;
    };
    const Case cases[] = {
        {"run longer than free, nothing behind", Kind::Rle8, 3, {5, 0x11}, ROW_MALFORMED},
        {"absolute longer than free, no data", Kind::Rle8, 3, {0, 5}, ROW_MALFORMED},
        {"RLE4 absolute longer than free, no data", Kind::Rle4, 4, {0, 5}, ROW_MALFORMED},
        {"delta, no offsets", Kind::Rle4, 4, {0, 2}, ROW_INCOMPLETE},
        {"delta, one offset", Kind::Rle8, 4, {0, 2, 1}, ROW_INCOMPLETE},
        {"delta along the row, row goes on past the bytes", Kind::Rle8, 8, {0, 2, 2, 0}, ROW_INCOMPLETE},
        {"absolute fits, data cut", Kind::Rle8, 8, {0, 3, 0xA1, 0xB2}, ROW_INCOMPLETE},
        {"absolute fits, pad missing", Kind::Rle8, 8, {0, 3, 0xA1, 0xB2, 0xC3}, ROW_INCOMPLETE},
        {"RLE4 absolute, pad missing", Kind::Rle4, 8, {0, 5, 0x12, 0x34, 0x50}, ROW_INCOMPLETE},
        {"run fits, row goes on past the bytes", Kind::Rle8, 8, {3, 0x11}, ROW_INCOMPLETE},
        {"half a code", Kind::Rle8, 8, {3}, ROW_INCOMPLETE},
        {"no bytes at all", Kind::Rle4, 8, {}, ROW_INCOMPLETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + c.name + ", codes " + hexText(c.codes.data(), c.codes.size(), 32));
        const Decoded d = decode(c.kind, c.width, c.codes, c.codes.size());
        EXPECT_EQ(d.result, c.want) << "have " << rowResultText(d.result) << ", want " << rowResultText(c.want);
    }
}

// Where the row's codes start and where they leave the position: the file's
// width (narrower than the row's rounded-up pixels) bounds every delta, a row
// that a delta from above enters starts with index 0 up to its column, and a
// delta that moves down reports the rows and the column it moves to.
TEST(RleDecoders, CursorStartReachedAndDeltaTarget)
{
    struct Case {
        const char* name;
        Kind kind;
        int16_t width;
        int32_t fileWidth;
        uint16_t start;
        Bytes codes;
        int32_t want;
        Bytes wantOut;
        uint16_t wantReached;
        uint8_t wantRowsDown;
        uint16_t wantNextColumn;
    };
    const Case cases[] = {
        {"end of line early", Kind::Rle8, 8, 8, 0, {3, 4, 0, 0}, 4, {4, 4, 4, E, E, E, E, E}, 3, 0, 0},
        {"end of bitmap early", Kind::Rle4, 8, 7, 0, {3, 0x56, 0, 1}, ROW_END_OF_BITMAP, {5, 6, 5, E, E, E, E, E},
         3, 0, 0},
        {"runs may fill the rounded-up pixels", Kind::Rle8, 8, 6, 0, {8, 1, 0, 0}, 4, filled(8, 1), 8, 0, 0},
        {"delta to the file's width", Kind::Rle8, 8, 6, 0, {0, 2, 6, 0, 0, 0}, 6, {0, 0, 0, 0, 0, 0, E, E}, 6, 0,
         0},
        {"delta past the file's width, inside the row", Kind::Rle8, 8, 6, 0, {0, 2, 7, 0, 0, 0},
         ROW_MALFORMED, filled(8, E), 0, 0, 0},
        {"delta after runs past the file's width", Kind::Rle8, 8, 6, 0, {7, 1, 0, 2, 0, 0, 0, 0},
         ROW_MALFORMED, {1, 1, 1, 1, 1, 1, 1, E}, 0, 0, 0},
        {"delta down to the file's width", Kind::Rle4, 8, 6, 0, {2, 0x9A, 0, 2, 4, 255}, 6,
         {9, 0xA, E, E, E, E, E, E}, 2, 255, 6},
        {"delta down from column 0", Kind::Rle8, 8, 8, 0, {0, 2, 0, 1}, 4, filled(8, E), 0, 1, 0},
        {"start: columns before it are index 0", Kind::Rle8, 8, 8, 3, {2, 4, 0, 0}, 4, {0, 0, 0, 4, 4, E, E, E}, 5,
         0, 0},
        {"start, then a delta along the row", Kind::Rle4, 8, 8, 2, {0, 2, 3, 0, 1, 0x70, 0, 0}, 8,
         {0, 0, 0, 0, 0, 7, E, E}, 6, 0, 0},
        {"start at the file's width, end of line", Kind::Rle8, 8, 5, 5, {0, 0}, 2, {0, 0, 0, 0, 0, E, E, E}, 5, 0,
         0},
        {"start past the file's width", Kind::Rle8, 8, 5, 6, {0, 0}, ROW_MALFORMED, filled(8, E), 0, 0, 0},
        {"start, then a run past the row", Kind::Rle8, 4, 4, 3, {2, 1, 0, 0}, ROW_MALFORMED,
         {0, 0, 0, E}, 0, 0, 0},
        {"start at the row's end, then a run", Kind::Rle4, 4, 4, 4, {1, 0x10, 0, 0}, ROW_MALFORMED,
         {0, 0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + c.name + ", codes " + hexText(c.codes.data(), c.codes.size(), 32));
        const Decoded d = decode(c.kind, c.width, c.codes, c.codes.size(), c.fileWidth, c.start);
        EXPECT_EQ(d.result, c.want) << "have " << rowResultText(d.result) << ", want " << rowResultText(c.want);
        EXPECT_EQ(d.out, c.wantOut) << "have " << hexText(d.out.data(), d.out.size(), 32) << "\nwant "
                                    << hexText(c.wantOut.data(), c.wantOut.size(), 32);
        if (c.want == ROW_MALFORMED) continue;   // the position means nothing then
        EXPECT_EQ(d.cursor.reached, c.wantReached);
        EXPECT_EQ(d.cursor.rowsDown, c.wantRowsDown);
        if (c.wantRowsDown != 0) {
            EXPECT_EQ(d.cursor.nextColumn, c.wantNextColumn);
        }
        EXPECT_EQ(d.cursor.fileWidth, uint16_t(c.fileWidth)) << "an input changed";
        EXPECT_EQ(d.cursor.start, c.start) << "an input changed";
    }
}

// A negative width is refused before anything is read or written.
TEST(RleDecoders, NegativeWidthTouchesNothing)
{
    for (int16_t width : {int16_t(-1), int16_t(-32768)}) {
        SCOPED_TRACE("width " + std::to_string(width));
        RowCursor cursor;
        cursor.capacity = uint16_t(width);
        for (const ModuleWay& way : moduleWays()) {
            EXPECT_EQ(rowCode(way.rle8(nullptr, nullptr, 100, cursor)), ROW_MALFORMED) << way.name;
            EXPECT_EQ(rowCode(way.rle4(nullptr, nullptr, 100, cursor)), ROW_MALFORMED) << way.name;
        }
        EXPECT_EQ(decodeRle8Row(nullptr, nullptr, 100, cursor), ROW_MALFORMED) << "the reference";
        EXPECT_EQ(decodeRle4Row(nullptr, nullptr, 100, cursor), ROW_MALFORMED) << "the reference";
    }
}

// Rows of the test encoders (bottom row first, each ended by 00 00, the last
// by 00 01) decode back to the picture's rows, one after the other, each
// given only the bytes that remain in the stream.
TEST(RleDecoders, EncodedPicturesDecodeBackRowByRow)
{
    struct Case {
        Kind kind;
        int32_t width, height;
        bool realistic;
    };
    const Case cases[] = {
        {Kind::Rle8, 1, 3, false},   {Kind::Rle8, 5, 4, false},    {Kind::Rle8, 300, 6, false},
        {Kind::Rle8, 300, 6, true},  {Kind::Rle8, 4048, 3, true},  {Kind::Rle4, 1, 3, false},
        {Kind::Rle4, 7, 5, false},   {Kind::Rle4, 301, 6, false},  {Kind::Rle4, 301, 6, true},
        {Kind::Rle4, 12144, 2, true},
    };
    for (const Case& c : cases) {
        const uint16_t depth = c.kind == Kind::Rle8 ? 8 : 4;
        const fixture::Picture pic = c.realistic ? fixture::realisticPicture(c.width, c.height, depth, 7)
                                                 : fixture::patternPicture(c.width, c.height, depth, 7);
        const Bytes stream = c.kind == Kind::Rle8 ? fixture::encodeRle8(pic) : fixture::encodeRle4(pic);
        size_t pos = 0;
        for (int32_t fileRow = 0; fileRow < c.height; ++fileRow) {
            const int32_t y = c.height - 1 - fileRow;
            SCOPED_TRACE(std::string(kindName(c.kind)) + (c.realistic ? " realistic " : " pattern ") +
                         std::to_string(c.width) + "x" + std::to_string(c.height) + ", file row " +
                         std::to_string(fileRow));
            const Bytes rest(stream.begin() + long(pos), stream.end());
            const Decoded d = decode(c.kind, int16_t(c.width), rest, rest.size());
            const bool last = fileRow == c.height - 1;
            if (last) {
                ASSERT_EQ(d.result, ROW_END_OF_BITMAP) << "have " << rowResultText(d.result);
            } else {
                ASSERT_GE(d.result, 2) << "have " << rowResultText(d.result);
            }
            ASSERT_EQ(d.cursor.reached, c.width);
            ASSERT_EQ(d.cursor.rowsDown, 0);
            for (int32_t x = 0; x < c.width; ++x) {
                ASSERT_EQ(d.out[size_t(x)], pic.at(x, y)) << "column " << x;
            }
            if (!last) pos += size_t(d.result);
        }
    }
}

// The module's ways to spread a 4-bit row: word stores, and SSE2 where the
// processor has it (the row loop asks once per read), each held to the same
// cases.
using Unpacker = void (*)(uint8_t*, const uint8_t*, int16_t);

struct UnpackWay {
    const char* name;
    Unpacker unpack;
};

std::vector<UnpackWay> unpackWays()
{
    std::vector<UnpackWay> ways{{"word stores", unpackNibblesPlain}};
    if (processorFeatures().sse2) ways.push_back({"SSE2", unpackNibblesSse2});
    return ways;
}

TEST(UnpackNibbles, SpreadsHighNibbleFirst)
{
    struct Case {
        const char* name;
        Bytes src;
        int16_t count;
        Bytes want;
    };
    const Case cases[] = {
        {"odd count stops at a high nibble", {0x12, 0x34, 0x56}, 5, {1, 2, 3, 4, 5}},
        {"even count", {0x12, 0x34, 0x56}, 6, {1, 2, 3, 4, 5, 6}},
        {"one", {0xF0}, 1, {0xF}},
        {"zero writes nothing", {}, 0, {}},
        {"negative writes nothing", {}, -3, {}},
        {"one vector turn and one pixel more",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78},
         33,
         {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0xF,
          0x0, 0xE, 0x1, 0xD, 0x2, 0xC, 0x3, 0xB, 0x4, 0xA, 0x5, 0x9, 0x6, 0x8, 0x7, 0x7}},
    };
    for (const UnpackWay& way : unpackWays()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << way.name << ": " << c.name);
            // The source holds exactly the (count + 1) / 2 bytes read, the
            // output exactly the bytes written, each before a guard page.
            GuardedBuffer src(c.src.size(), GuardSide::After);
            for (size_t k = 0; k < c.src.size(); ++k) src.data()[k] = c.src[k];
            GuardedBuffer out(c.want.size(), GuardSide::After, UNTOUCHED);
            way.unpack(out.data(), src.data(), c.count);
            EXPECT_EQ(Bytes(out.data(), out.data() + c.want.size()), c.want);
        }
    }
}

// A way's spread of count pixels from a source of (count + 1) / 2 bytes made
// from mul and add, each buffer before a guard page, against nibble by nibble.
static void expectNibblesUnpacked(const UnpackWay& way, int16_t count, uint32_t mul, uint32_t add)
{
    SCOPED_TRACE(testing::Message() << way.name << ", count " << count);
    const size_t srcBytes = (size_t(count) + 1) / 2;
    GuardedBuffer src(srcBytes, GuardSide::After);
    for (size_t k = 0; k < srcBytes; ++k) src.data()[k] = uint8_t(k * mul + add);
    GuardedBuffer out(size_t(count), GuardSide::After, UNTOUCHED);
    way.unpack(out.data(), src.data(), count);
    for (size_t k = 0; k < size_t(count); ++k) {
        const uint8_t b = src.data()[k / 2];
        const uint8_t want = k % 2 == 0 ? uint8_t(b >> 4) : uint8_t(b & 0x0F);
        ASSERT_EQ(out.data()[k], want) << "pixel " << k;
    }
}

// Sixteen source bytes a vector turn, four a word turn, the rest pair by
// pair: every count up to a few vector turns, the source exactly its
// (count + 1) / 2 bytes and the output exactly count bytes, each before a
// guard page.
TEST(UnpackNibbles, EveryCountAroundTheWideStoresMatchesNibbleByNibble)
{
    for (const UnpackWay& way : unpackWays())
        for (int16_t count = 1; count <= 104; ++count) expectNibblesUnpacked(way, count, 53u, 29u);
}

TEST(UnpackNibbles, LongRowsMatchNibbleByNibble)
{
    for (const UnpackWay& way : unpackWays())
        for (int16_t count : {int16_t(12143), int16_t(12144), int16_t(32767)})
            expectNibblesUnpacked(way, count, 37u, 11u);
}

namespace {

// One run of n pixels, encoded or absolute, after `start` (0 or 1) pixels of
// another run.
struct RunCase {
    Kind kind;
    unsigned start;
    unsigned n;
    bool absolute;
};

// Every run length, encoded and absolute (from 3 pixels), after 0 or 1
// pixels, of both kinds, each under its trace.
template <typename Check>
void forEveryRun(Check check)
{
    for (Kind kind : {Kind::Rle8, Kind::Rle4}) {
        for (unsigned start = 0; start <= 1; ++start) {
            for (unsigned n = 1; n <= 255; ++n) {
                for (bool absolute : {false, true}) {
                    if (absolute && n < 3) continue;
                    SCOPED_TRACE(std::string(kindName(kind)) + (absolute ? " absolute" : " encoded") + " run of " +
                                 std::to_string(n) + " after " + std::to_string(start) + " pixel(s)");
                    check(RunCase{kind, start, n, absolute});
                }
            }
        }
    }
}

// The case's codes up to the row's end escape (absolute data padded to an
// even count), and into *want the pixels they name.
Bytes runCodes(const RunCase& c, Bytes& want)
{
    const bool rle8 = c.kind == Kind::Rle8;
    Bytes codes;
    if (c.start == 1) {
        codes = {1, 0x9C};
        want.push_back(rle8 ? 0x9C : 0x9);
    }
    if (!c.absolute) {
        codes.push_back(uint8_t(c.n));
        codes.push_back(0xB4);
        for (unsigned k = 0; k < c.n; ++k) want.push_back(rle8 ? 0xB4 : (k % 2 == 0 ? 0xB : 0x4));
        return codes;
    }
    codes.push_back(0);
    codes.push_back(uint8_t(c.n));
    const unsigned dataBytes = rle8 ? c.n : (c.n + 1) / 2;
    for (unsigned k = 0; k < dataBytes; ++k) codes.push_back(uint8_t(k * 29u + 7u));
    if (dataBytes % 2 != 0) codes.push_back(0);
    for (unsigned k = 0; k < c.n; ++k) {
        const uint8_t b = rle8 ? uint8_t(k * 29u + 7u) : uint8_t((k / 2) * 29u + 7u);
        want.push_back(rle8 ? b : (k % 2 == 0 ? uint8_t(b >> 4) : uint8_t(b & 0x0F)));
    }
    return codes;
}

// The module's decoder against the reference over all of the codes (decode
// holds the two together).
void expectModuleMatchesReference(Kind kind, int16_t width, const Bytes& codes, uint16_t start = 0)
{
    (void)decode(kind, width, codes, codes.size(), -1, start);
}

}  // namespace

// Every run length, encoded and absolute, at an even and an odd start in the
// row: the row is exactly as wide as the pixels, so a store past the run's
// last pixel reaches the guard page, and every pixel is checked against the
// nibbles or bytes the codes name.
TEST(RleDecoders, EveryRunLengthAtEitherParity)
{
    forEveryRun([](const RunCase& c) {
        Bytes want;
        Bytes codes = runCodes(c, want);
        codes.push_back(0);
        codes.push_back(0);
        const Decoded d = decode(c.kind, int16_t(c.start + c.n), codes, codes.size());
        EXPECT_EQ(d.result, int32_t(codes.size())) << "have " << rowResultText(d.result);
        EXPECT_EQ(d.out, want) << "have " << hexText(d.out.data(), d.out.size(), 32) << "\nwant "
                               << hexText(want.data(), want.size(), 32);
    });
}

// Every run length, encoded and absolute, after 0 or 1 pixels, ending the
// row exactly at its width (so the margin is all the room the stores have).
// A row's first runs are stored one block at a time (storeShortRun).
TEST(RleDecoders, WideStoresMatchTheReferenceAtEveryRunLength)
{
    forEveryRun([](const RunCase& c) {
        Bytes want;
        Bytes codes = runCodes(c, want);
        codes.push_back(0);
        codes.push_back(c.n % 2 == 0 ? 0 : 1);  // end of line, or of the bitmap
        expectModuleMatchesReference(c.kind, int16_t(c.start + c.n), codes);
    });
}

// Whole encoded rows of pictures with flat areas and noise, rows that end
// before the width, malformed rows, deltas along and down the row, and a
// row that starts at a column.
TEST(RleDecoders, WideStoresMatchTheReferenceOnWholeRows)
{
    for (Kind kind : {Kind::Rle8, Kind::Rle4}) {
        const uint16_t bits = kind == Kind::Rle8 ? 8 : 4;
        const fixture::Picture pic = fixture::realisticPicture(300, 6, bits, 11);
        const Bytes all = kind == Kind::Rle8 ? fixture::encodeRle8(pic) : fixture::encodeRle4(pic);
        size_t at = 0;
        for (int row = 0; row < pic.height; ++row) {
            SCOPED_TRACE(std::string(kindName(kind)) + " row " + std::to_string(row));
            // Code by code to the row's end escape; absolute runs carry
            // their data bytes, padded to an even count.
            size_t next = at;
            while (!(all[next] == 0 && all[next + 1] <= 1)) {
                const size_t n = all[next + 1];
                const size_t dataBytes = kind == Kind::Rle8 ? n : (n + 1) / 2;
                next += all[next] != 0 ? 2 : 2 + (dataBytes + 1) / 2 * 2;
            }
            const Bytes codes(all.begin() + long(at), all.begin() + long(next + 2));
            expectModuleMatchesReference(kind, 300, codes);
            expectModuleMatchesReference(kind, 320, codes);      // the row ends before the width
            expectModuleMatchesReference(kind, 299, codes);      // one pixel too many
            expectModuleMatchesReference(kind, 320, codes, 7);   // from column 7
            at = next + 2;
        }
        SCOPED_TRACE("deltas");
        expectModuleMatchesReference(kind, 64, {20, 0x35, 0, 2, 5, 0, 30, 0x46, 0, 0});   // along the row
        expectModuleMatchesReference(kind, 64, {20, 0x35, 0, 2, 3, 2});                    // down: the row ends
    }
}

// A row whose runs past 32 pixels are common goes over to the stores with no
// branch up to 32 pixels (storeLongRun), or with SSE2 up to 64: after a run of 40 or 41 pixels at the
// row's start, every run length at either parity, then every length again
// after a stretch of short runs that keeps a row on the first way. Absolute
// runs of every length come with codes behind them, so that the short ones
// are copied as a whole block. Each row ends exactly at its width, before
// the margin and the guard page.
TEST(RleDecoders, BothWaysOfStoringARunMatchTheReferenceAtEveryLength)
{
    for (Kind kind : {Kind::Rle8, Kind::Rle4}) {
        for (unsigned lead : {40u, 41u}) {
            for (bool shortFirst : {false, true}) {
                for (bool absolute : {false, true}) {
                    for (unsigned n = absolute ? 3 : 1; n <= 255; ++n) {
                        SCOPED_TRACE(std::string(kindName(kind)) + (absolute ? ", absolute" : ", encoded") +
                                     " run of " + std::to_string(n) + " after " +
                                     (shortFirst ? "40 short runs and " : "") + "a run of " + std::to_string(lead));
                        Bytes codes;
                        unsigned width = 0;
                        if (shortFirst) {
                            for (unsigned k = 0; k < 40; ++k) codes.insert(codes.end(), {1, uint8_t(0x21 + k)});
                            width += 40;
                        }
                        codes.insert(codes.end(), {uint8_t(lead), 0x5A});
                        if (!absolute) {
                            codes.insert(codes.end(), {uint8_t(n), 0xB4});
                        } else {
                            codes.insert(codes.end(), {0, uint8_t(n)});
                            const unsigned dataBytes = kind == Kind::Rle8 ? n : (n + 1) / 2;
                            for (unsigned k = 0; k < dataBytes; ++k) codes.push_back(uint8_t(k * 37u + 11u));
                            if (dataBytes % 2 != 0) codes.push_back(0);
                        }
                        for (unsigned k = 0; k < 8; ++k) codes.insert(codes.end(), {1, uint8_t(0xC1 + k)});
                        width += lead + n + 8;
                        codes.insert(codes.end(), {0, uint8_t(n % 2 == 0 ? 0 : 1)});
                        expectModuleMatchesReference(kind, int16_t(width), codes);
                    }
                }
            }
        }
    }
}
