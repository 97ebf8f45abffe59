// SPDX-License-Identifier: MIT
// The 24-bit RLE row decoder against hand-made rows of every code and
// escape, and against the byte-at-a-time model over every run length,
// every truncation, encoded pictures and streams of random codes. The codes
// end at a guard page, and the output row is 3 * width + RLE24_STORE_MARGIN
// bytes before another, so a read past the bytes given or a store past the
// margin crashes. The SSE2 decoder is held to the word-store one on every
// row, where the processor has SSE2.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp.h"
#include "common/internal_codes.h"
#include "reader/rle24_decoder.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/hex_text.h"
#include "support/xorshift.h"
#include "support/guarded_buffer.h"
#include "support/kind_references.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t UNTOUCHED = 0xEE;

struct Decoded {
    int32_t result;
    Bytes row;    // the whole output area, 3 * width + RLE24_STORE_MARGIN bytes
    Bytes shown;  // on success: the 3 * reached bytes of pixels
    RleCursor cursor;
};

// Room for the longest streams and the widest row; each call places its
// codes and its output area right before the guard pages, so the buffers
// are mapped once.
constexpr size_t SRC_ROOM = 1 << 18;
constexpr size_t OUT_ROOM = 3 * 32768 + RLE24_STORE_MARGIN;

GuardedBuffer& srcArea()
{
    static GuardedBuffer buffer(SRC_ROOM, GuardSide::After);
    return buffer;
}

GuardedBuffer& outArea()
{
    static GuardedBuffer buffer(OUT_ROOM, GuardSide::After);
    return buffer;
}

using Decoder = int32_t (*)(uint8_t*, const uint8_t*, int16_t, uint32_t, RleCursor&);

// Decodes the first `available` bytes of codes, byte `available` being the
// first of a guard page, into an area of 3 * width + RLE24_STORE_MARGIN
// bytes that another guard page follows.
Decoded decodeBy(Decoder decoder, int16_t width, const Bytes& codes, size_t available, int32_t fileWidth,
                 uint16_t start)
{
    const size_t outBytes = width < 0 ? 0 : 3 * size_t(width) + RLE24_STORE_MARGIN;
    uint8_t* src = srcArea().data() + SRC_ROOM - available;
    for (size_t k = 0; k < available; ++k) src[k] = codes[k];
    uint8_t* out = outArea().data() + OUT_ROOM - outBytes;
    memset(out, UNTOUCHED, outBytes);
    RleCursor cursor;
    cursor.fileWidth = uint16_t(fileWidth < 0 ? (width < 0 ? 0 : width) : fileWidth);
    cursor.start = start;
    const int32_t r = decoder(out, src, width, uint32_t(available), cursor);
    Decoded d{r, Bytes(out, out + outBytes), {}, cursor};
    if (r >= 0 || r == RLE_END_OF_BITMAP) d.shown.assign(d.row.begin(), d.row.begin() + 3 * long(cursor.reached));
    return d;
}

// The word-store decoder's answer, and the SSE2 decoder (the read's choice
// where the processor has SSE2) held to it on the same bytes: result, cursor
// and the pixels shown; its wider stores meet the same guard page.
Decoded decode(int16_t width, const Bytes& codes, size_t available, int32_t fileWidth = -1, uint16_t start = 0)
{
    const Decoded d = decodeBy(decodeRle24Row, width, codes, available, fileWidth, start);
    if (processorHasSse2()) {
        const Decoded w = decodeBy(decodeRle24RowSse2, width, codes, available, fileWidth, start);
        EXPECT_EQ(w.result, d.result) << "SSE2: have " << rowResultText(w.result);
        EXPECT_EQ(w.cursor.reached, d.cursor.reached) << "SSE2";
        EXPECT_EQ(w.cursor.rowsDown, d.cursor.rowsDown) << "SSE2";
        if (d.cursor.rowsDown > 0) {
            EXPECT_EQ(w.cursor.nextColumn, d.cursor.nextColumn) << "SSE2";
        }
        EXPECT_EQ(w.shown, d.shown) << "SSE2: have " << hexText(w.shown) << "\nwant " << hexText(d.shown);
    }
    return d;
}

// The decoder and the model over the same bytes: the same result, and on
// success the same cursor and pixels.
void expectLikeModel(int16_t width, const Bytes& codes, size_t available, int32_t fileWidth = -1, uint16_t start = 0)
{
    const uint16_t fw = uint16_t(fileWidth < 0 ? (width < 0 ? 0 : width) : fileWidth);
    const Decoded d = decode(width, codes, available, fileWidth, start);
    const reference::RowAnswer want = reference::rle24Row(codes.data(), uint32_t(available), width, fw, start);
    ASSERT_EQ(d.result, want.result) << "have " << rowResultText(d.result) << ", want " << rowResultText(want.result);
    if (d.result < 0 && d.result != RLE_END_OF_BITMAP) return;
    ASSERT_EQ(d.cursor.reached, want.reached);
    ASSERT_EQ(d.cursor.rowsDown, want.rowsDown);
    if (want.rowsDown > 0) {
        ASSERT_EQ(d.cursor.nextColumn, want.nextColumn);
    }
    ASSERT_EQ(d.shown, want.pixels) << "have " << hexText(d.shown) << "\nwant " << hexText(want.pixels);
}

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeat(size_t times, const Bytes& unit)
{
    Bytes out;
    for (size_t k = 0; k < times; ++k) out = cat(out, unit);
    return out;
}

struct Row {
    const char* name;
    int16_t width;
    int32_t fileWidth;  // -1: the width
    uint16_t start;
    Bytes codes;
    int32_t want;
    Bytes wantPixels;  // 3 * reached bytes
    uint8_t wantRowsDown;
    uint16_t wantNextColumn;
};

using fixture::RleStream;

std::vector<Row> rows()
{
    const Bytes A = {0x10, 0x20, 0x30}, B = {0x41, 0x52, 0x63}, C = {0x7A, 0x8B, 0x9C}, K = {0, 0, 0};
    return {
        {"end of line only", 4, -1, 0, {0, 0}, 2, {}, 0, 0},
        {"end of bitmap only", 4, -1, 0, {0, 1}, RLE_END_OF_BITMAP, {}, 0, 0},
        {"a run, end of line", 8, -1, 0, RleStream().run24(3, 0x302010).endOfLine().bytes(), 6, repeat(3, A), 0, 0},
        {"two runs, end of bitmap", 8, -1, 0, RleStream().run24(1, 0x302010).run24(2, 0x635241).endOfBitmap().bytes(),
         RLE_END_OF_BITMAP, cat(A, repeat(2, B)), 0, 0},
        {"absolute of 3 takes a pad byte", 8, -1, 0,
         RleStream().absolute24({0x302010, 0x635241, 0x9C8B7A}).endOfLine().bytes(), 14, cat(cat(A, B), C), 0, 0},
        {"absolute of 4 takes no pad byte", 8, -1, 0,
         RleStream().absolute24({0x302010, 0x635241, 0x9C8B7A, 0x302010}).endOfLine().bytes(), 16,
         cat(cat(cat(A, B), C), A), 0, 0},
        {"run of 255", 300, -1, 0, RleStream().run24(255, 0x635241).endOfLine().bytes(), 6, repeat(255, B), 0, 0},
        {"runs fill the row exactly", 3, -1, 0, RleStream().run24(3, 0x302010).endOfLine().bytes(), 6, repeat(3, A), 0,
         0},
        {"full row then a run of 1",
         3,
         -1,
         0,
         RleStream().run24(3, 0x302010).run24(1, 0).endOfLine().bytes(),
         ERR_BAD_COMPRESSION,
         {},
         0,
         0},
        {"run longer than the row",
         3,
         -1,
         0,
         RleStream().run24(4, 0x302010).endOfLine().bytes(),
         ERR_BAD_COMPRESSION,
         {},
         0,
         0},
        {"absolute longer than what is left",
         4,
         -1,
         0,
         RleStream().run24(2, 0x302010).absolute24({1, 2, 3}).endOfLine().bytes(),
         ERR_BAD_COMPRESSION,
         {},
         0,
         0},
        {"delta along the row is black", 8, -1, 0,
         RleStream().run24(1, 0x302010).delta(2, 0).run24(1, 0x635241).endOfLine().bytes(), 14,
         cat(cat(A, repeat(2, K)), B), 0, 0},
        {"delta down ends the row", 8, -1, 0, RleStream().run24(2, 0x302010).delta(3, 2).bytes(), 8, repeat(2, A), 2,
         5},
        {"delta of 0, 0 changes nothing", 4, -1, 0,
         RleStream().run24(1, 0x302010).delta(0, 0).run24(1, 0x635241).endOfLine().bytes(), 14, cat(A, B), 0, 0},
        {"delta to the file's width", 8, 6, 0, RleStream().delta(6, 0).endOfLine().bytes(), 6, repeat(6, K), 0, 0},
        {"delta past the file's width",
         8,
         6,
         0,
         RleStream().delta(7, 0).endOfLine().bytes(),
         ERR_BAD_COMPRESSION,
         {},
         0,
         0},
        {"delta after runs past the file's width",
         8,
         6,
         0,
         RleStream().run24(7, 1).delta(0, 0).endOfLine().bytes(),
         ERR_BAD_COMPRESSION,
         {},
         0,
         0},
        {"start: the columns before it are black", 8, -1, 3, RleStream().run24(1, 0x635241).endOfLine().bytes(), 6,
         cat(repeat(3, K), B), 0, 0},
        {"start at the file's width", 8, 5, 5, RleStream().endOfLine().bytes(), 2, repeat(5, K), 0, 0},
        {"start past the file's width", 8, 5, 6, RleStream().endOfLine().bytes(), ERR_BAD_COMPRESSION, {}, 0, 0},
        {"width 0: end of line", 0, -1, 0, {0, 0}, 2, {}, 0, 0},
        {"width 0: any run", 0, -1, 0, RleStream().run24(1, 0).endOfLine().bytes(), ERR_BAD_COMPRESSION, {}, 0, 0},
        {"negative width", -1, -1, 0, {0, 0}, ERR_BAD_COMPRESSION, {}, 0, 0},
    };
}

}  // namespace

TEST(Rle24Decoder, EachCodeAndEscape)
{
    for (const Row& r : rows()) {
        SCOPED_TRACE(std::string(r.name) + ", width " + std::to_string(r.width) + ", codes " + hexText(r.codes));
        const Decoded d = decode(r.width, r.codes, r.codes.size(), r.fileWidth, r.start);
        EXPECT_EQ(d.result, r.want) << "have " << rowResultText(d.result) << ", want " << rowResultText(r.want);
        if (r.want < 0 && r.want != RLE_END_OF_BITMAP) continue;
        EXPECT_EQ(d.shown, r.wantPixels) << "have " << hexText(d.shown) << "\nwant " << hexText(r.wantPixels);
        EXPECT_EQ(d.cursor.rowsDown, r.wantRowsDown);
        if (r.wantRowsDown > 0) {
            EXPECT_EQ(d.cursor.nextColumn, r.wantNextColumn);
        }
        expectLikeModel(r.width, r.codes, r.codes.size(), r.fileWidth, r.start);
    }
}

// A row that ends in its bytes answers "incomplete" for every shorter
// supply, like the model; nothing at or past the supply is read.
TEST(Rle24Decoder, EveryTruncationOfACompleteRowIsIncomplete)
{
    for (const Row& r : rows()) {
        if (r.want < 0 && r.want != RLE_END_OF_BITMAP) continue;
        const size_t used = r.want >= 0 ? size_t(r.want) : r.codes.size();
        for (size_t available = 0; available < used; ++available) {
            SCOPED_TRACE(std::string(r.name) + ", " + std::to_string(available) + " of " + std::to_string(used) +
                         " bytes");
            const Decoded d = decode(r.width, r.codes, available, r.fileWidth, r.start);
            EXPECT_EQ(d.result, RLE_ROW_INCOMPLETE) << "have " << rowResultText(d.result);
        }
    }
}

// An absolute run's count, whole in its two bytes, that already proves the
// row malformed wins over missing triplets; an encoded run cut short is the
// end of the data whatever its count, as a lone count byte is for RLE8.
TEST(Rle24Decoder, MalformedBeatsIncompleteOnlyForAbsoluteRuns)
{
    struct Case {
        const char* name;
        int16_t width;
        Bytes codes;
        int32_t want;
    };
    const Case cases[] = {
        {"run longer than free, no triplet", 3, {4}, RLE_ROW_INCOMPLETE},
        {"run longer than free, triplet cut", 3, {4, 1, 2}, RLE_ROW_INCOMPLETE},
        {"run longer than free, triplet whole", 3, {4, 1, 2, 3}, ERR_BAD_COMPRESSION},
        {"run fits, triplet cut", 3, {3, 1, 2}, RLE_ROW_INCOMPLETE},
        {"absolute longer than free, no data", 3, {0, 4}, ERR_BAD_COMPRESSION},
        {"absolute fits, data cut", 8, {0, 3, 1, 2, 3, 4, 5, 6, 7, 8}, RLE_ROW_INCOMPLETE},
        {"absolute fits, pad missing", 8, {0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}, RLE_ROW_INCOMPLETE},
        {"delta, one offset", 8, {0, 2, 1}, RLE_ROW_INCOMPLETE},
        {"escape cut", 8, {0}, RLE_ROW_INCOMPLETE},
        {"no bytes", 8, {}, RLE_ROW_INCOMPLETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", codes " + hexText(c.codes));
        const Decoded d = decode(c.width, c.codes, c.codes.size());
        EXPECT_EQ(d.result, c.want) << "have " << rowResultText(d.result) << ", want " << rowResultText(c.want);
        expectLikeModel(c.width, c.codes, c.codes.size());
    }
}

// Every run length, encoded and absolute (odd and even), after 0, 1, 2 or 3
// pixels, the row exactly as wide as its pixels: the margin is all the room
// the stores have. Then every truncation of the same row.
TEST(Rle24Decoder, EveryRunLengthAtEveryPhaseLikeTheModel)
{
    for (unsigned before = 0; before <= 3; ++before) {
        for (unsigned n = 1; n <= 255; ++n) {
            for (bool absolute : {false, true}) {
                if (absolute && n < 3) continue;
                SCOPED_TRACE(std::string(absolute ? "absolute" : "encoded") + " run of " + std::to_string(n) +
                             " after " + std::to_string(before) + " pixel(s)");
                RleStream s;
                if (before > 0) s.run24(uint8_t(before), 0x0C0B0A);
                if (absolute) {
                    std::vector<uint32_t> px;
                    for (unsigned k = 0; k < n; ++k) px.push_back((k * 0x2F1D07u + 0x030201u) & 0xFFFFFFu);
                    s.absolute24(px);
                } else {
                    s.run24(uint8_t(n), 0xC3B2A1);
                }
                if (n % 2 == 0) s.endOfLine();
                else s.endOfBitmap();
                const Bytes& codes = s.bytes();
                const int16_t width = int16_t(before + n);
                expectLikeModel(width, codes, codes.size());
                const Decoded d = decode(width, codes, codes.size());
                ASSERT_EQ(d.cursor.reached, width);
                for (size_t available = 0; available < codes.size(); ++available) {
                    ASSERT_EQ(decode(width, codes, available).result, RLE_ROW_INCOMPLETE) << available << " bytes";
                }
            }
        }
    }
}

// Rows of the fixture's encoder decode back to their picture, one after the
// other from the bytes that remain.
TEST(Rle24Decoder, EncodedPicturesDecodeBackRowByRow)
{
    struct Case {
        int32_t width, height;
        bool realistic;
    };
    const Case cases[] = {{1, 3, false}, {5, 4, false}, {300, 6, false}, {300, 6, true}, {4048, 3, true}};
    for (const Case& c : cases) {
        const fixture::Picture pic = c.realistic ? fixture::realisticPicture(c.width, c.height, 24, 5)
                                                 : fixture::patternPicture(c.width, c.height, 24, 5);
        const Bytes stream = fixture::encodeRle24(pic);
        size_t pos = 0;
        for (int32_t fileRow = 0; fileRow < c.height; ++fileRow) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", file row " +
                         std::to_string(fileRow));
            const Bytes rest(stream.begin() + long(pos), stream.end());
            const Decoded d = decode(int16_t(c.width), rest, rest.size());
            const bool last = fileRow == c.height - 1;
            ASSERT_EQ(d.result >= 2 || (last && d.result == RLE_END_OF_BITMAP), true) << rowResultText(d.result);
            ASSERT_EQ(d.cursor.reached, c.width);
            const int32_t y = c.height - 1 - fileRow;
            for (int32_t x = 0; x < c.width; ++x) {
                const uint32_t v = pic.at(x, y);
                const uint8_t* p = d.shown.data() + 3 * x;
                ASSERT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), v) << "column " << x;
            }
            expectLikeModel(int16_t(c.width), rest, rest.size());
            if (!last) pos += size_t(d.result);
        }
    }
}

// Streams of random codes, biased toward escapes and short counts so that
// every kind of code and ending turns up: the decoder and the model agree on
// every one, at every length of supply, for rows narrower and wider than
// the file and from a start column.
TEST(Rle24Decoder, RandomCodesLikeTheModel)
{
    Xorshift32 next(0x9E3779B9u);
    for (int round = 0; round < 3000; ++round) {
        Bytes codes;
        const uint32_t count = 1 + next() % 8;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t kind = next() % 8;
            if (kind < 3) {
                codes.push_back(uint8_t(1 + next() % 12));
                for (int b = 0; b < 3; ++b) codes.push_back(uint8_t(next()));
            } else if (kind < 5) {
                const uint32_t n = 3 + next() % 6;
                codes.push_back(0);
                codes.push_back(uint8_t(n));
                for (uint32_t b = 0; b < 3 * n + n % 2; ++b) codes.push_back(uint8_t(next()));
            } else if (kind == 5) {
                codes.insert(codes.end(), {0, 2, uint8_t(next() % 6), uint8_t(next() % 3 == 0 ? 1 : 0)});
            } else if (kind == 6) {
                codes.insert(codes.end(), {0, uint8_t(next() % 2)});
            } else {
                codes.push_back(uint8_t(next()));
            }
        }
        const int16_t width = int16_t(next() % 40);
        const int32_t fileWidth = int32_t(next() % 44);
        const uint16_t start = uint16_t(next() % 4);
        SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width) + ", file width " +
                     std::to_string(fileWidth) + ", start " + std::to_string(start) + ", codes " + hexText(codes));
        for (size_t available = 0; available <= codes.size(); ++available) {
            expectLikeModel(width, codes, available, fileWidth, start);
        }
    }
}

// A negative width is refused before anything is read or written.
TEST(Rle24Decoder, NegativeWidthTouchesNothing)
{
    for (int16_t width : {int16_t(-1), int16_t(-32768)}) {
        RleCursor cursor;
        EXPECT_EQ(decodeRle24Row(nullptr, nullptr, width, 100, cursor), ERR_BAD_COMPRESSION);
        EXPECT_EQ(decodeRle24RowSse2(nullptr, nullptr, width, 100, cursor), ERR_BAD_COMPRESSION);
    }
}

// The widest row: 32767 pixels in runs of 255 and a last absolute run, its
// stores ending right at the margin before the guard page.
TEST(Rle24Decoder, WidestRow)
{
    RleStream s;
    uint32_t left = 32767;
    while (left > 255 + 7) {
        s.run24(255, left);
        left -= 255;
    }
    std::vector<uint32_t> px;
    for (uint32_t k = 0; k < left; ++k) px.push_back(k * 77u);
    s.absolute24(px);
    s.endOfBitmap();
    expectLikeModel(32767, s.bytes(), s.bytes().size());
    EXPECT_EQ(decode(32767, s.bytes(), s.bytes().size()).cursor.reached, 32767);
}
