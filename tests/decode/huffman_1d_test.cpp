// SPDX-License-Identifier: MIT
// The Huffman 1D row decoder against hand-made rows (fill, EOLs, the end of
// the data, bad codes, rows that miss or pass the width) and against the
// bit-at-a-time model over every run length of both colours, every make-up
// size, every start bit, every truncation and random bit streams. The
// stream ends at a guard page and the output row is exactly (width + 7) / 8
// bytes before another, so a read past the bytes given or a store past the
// row crashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp.h"
#include "decode/huffman_1d.h"
#include "tests/decode/huffman_bits.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/row_results.h"
#include "support/hex_text.h"
#include "support/xorshift.h"
#include "support/guarded_buffer.h"
#include "support/kind_references.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::T4Stream;

constexpr uint8_t UNTOUCHED = 0xEE;

// Room for the longest streams and the widest row; each call places its
// stream and its row right before the guard pages.
constexpr size_t SRC_ROOM = 1 << 20;
constexpr size_t OUT_ROOM = (HUFFMAN_WIDTH_LIMIT + 7) / 8;

const GuardedAreas& areas()
{
    static const GuardedAreas both(SRC_ROOM, OUT_ROOM);
    return both;
}

struct Decoded {
    int32_t result;
    Bytes row;  // (width + 7) / 8 bytes
};

// Decodes from bit startBit of the first `available` bytes of stream.
Decoded decode(const Bytes& stream, size_t available, uint32_t startBit, uint16_t width)
{
    const size_t outBytes = (size_t(width) + 7) / 8;
    uint8_t* src = areas().inputTail(available);
    for (size_t k = 0; k < available; ++k) src[k] = stream[k];
    uint8_t* out = areas().outputTail(outBytes);
    memset(out, UNTOUCHED, outBytes);
    const int32_t r = decodeHuffmanBits(out, src, uint32_t(available), startBit, width);
    return {r, Bytes(out, out + outBytes)};
}

// The decoder and the model over the same bits: the same result, and on
// success the same row.
void expectLikeModel(const Bytes& stream, size_t available, uint32_t startBit, uint16_t width)
{
    const Decoded d = decode(stream, available, startBit, width);
    const reference::RowAnswer want = reference::huffmanRow(stream.data(), uint32_t(available), startBit, width);
    ASSERT_EQ(d.result, want.result) << "have " << rowResultText(d.result) << ", want " << rowResultText(want.result);
    if (d.result > 0) {
        ASSERT_EQ(d.row, want.pixels) << "have " << hexText(d.row) << "\nwant " << hexText(want.pixels);
    }
}

// A stream that starts with `lead` bits (0, 1, 0, 1 ...) that the row skips.
T4Stream ledBy(uint32_t lead)
{
    T4Stream s;
    for (uint32_t k = 0; k < lead; ++k) s.bits(k % 2, 1);
    return s;
}

// The packed row of runs (white first).
Bytes packedRow(const std::vector<uint32_t>& runs, uint32_t width)
{
    Bytes row((width + 7) / 8, 0);
    uint32_t x = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        for (uint32_t n = 0; n < runs[k]; ++n, ++x) {
            if (k % 2 != 0) row[x / 8] = uint8_t(row[x / 8] | 0x80u >> (x % 8));
        }
    }
    return row;
}

uint32_t sum(const std::vector<uint32_t>& runs)
{
    uint32_t total = 0;
    for (uint32_t r : runs) total += r;
    return total;
}

struct Row {
    const char* name;
    uint16_t width;
    T4Stream stream;  // its bits, without the padding of the last byte
    int32_t want;
    Bytes wantRow;  // on success
};

T4Stream codes(const char* bits)
{
    return T4Stream().bits(bits);
}

std::vector<Row> rows()
{
    return {
        {"one white run", 8, T4Stream().run(false, 8), 5, {0x00}},
        {"white 0 then black: a row that starts black", 8, T4Stream().row({0, 8}), 8 + 6, {0xFF}},
        {"white, black, white", 10, T4Stream().row({3, 4, 3}), 4 + 3 + 4, {0x1E, 0x00}},
        {"EOL before the row", 8, T4Stream().eol().run(false, 8), 12 + 5, {0x00}},
        {"fill and EOL before the row", 8, T4Stream().eol(13).run(false, 8), 13 + 12 + 5, {0x00}},
        {"five EOLs before the row", 8, T4Stream().eol().eol().eol().eol().eol().row({2, 6}), 5 * 12 + 4 + 4, {0x3F}},
        {"six EOLs end the data", 8, T4Stream().rtc().run(false, 8), ROW_END_OF_DATA, {}},
        {"six EOLs with fill between them",
         8,
         T4Stream().eol(3).eol(9).eol().eol(1).eol(30).eol(),
         ROW_END_OF_DATA,
         {}},
        {"an EOL behind the row is left for the next row", 8, T4Stream().run(false, 8).eol(), 5, {0x00}},
        {"make-up and terminating code", 100, T4Stream().row({64 + 5, 31}), 5 + 4 + 12, packedRow({69, 31}, 100)},
        {"make-up then terminating 0", 64, T4Stream().bits("11011").bits("00110101"), 13, packedRow({64}, 64)},
        {"extended make-up, both colours", 5000, T4Stream().row({1792 + 3, 2560 + 645}), 11 + 4 + 12 + 13 + 4,
         packedRow({1795, 3205}, 5000)},
        {"two make-up codes of 2560 then more", 6000, T4Stream().row({2560, 2560 + 640 + 1, 239}),
         12 + 8 + 12 + 13 + 3 + 6 + 8, packedRow({2560, 3201, 239}, 6000)},
        {"width 1 black", 1, T4Stream().row({0, 1}), 8 + 3, {0x80}},
        {"padding bits of the last byte stay 0", 13, T4Stream().row({0, 13}), 8 + 8, {0xFF, 0xF8}},
        {"runs pass the width", 8, T4Stream().row({4, 5}), ROW_MALFORMED, {}},
        {"a make-up code passes the width", 63, T4Stream().bits("11011"), ROW_MALFORMED, {}},
        {"an EOL inside the row: the runs miss the width",
         16,
         T4Stream().row({4, 4}).eol().row({8}),
         ROW_MALFORMED,
         {}},
        {"8 zeros then a one where a row starts", 8, codes("000000001000000000000"), ROW_MALFORMED, {}},
        {"10 zeros then a one where a row starts", 8, codes("00000000001000000000000"), ROW_MALFORMED, {}},
        // Both tables hold a code for every start but eight zeros.
        {"no white code starts with eight zeros",
         16,
         T4Stream().row({4, 4}).bits("000000001111").bits("1111"),
         ROW_MALFORMED,
         {}},
        {"no black code starts with eight zeros",
         16,
         T4Stream().row({4}).bits("000000001011").bits("1111"),
         ROW_MALFORMED,
         {}},
        {"eight zeros where the bits end inside a row",
         16,
         T4Stream().row({4}).bits("00000000"),
         ROW_MALFORMED,
         {}},
        {"only fill", 8, codes("0000000000000000"), ROW_INCOMPLETE, {}},
        {"nothing", 8, T4Stream(), ROW_INCOMPLETE, {}},
        {"the row goes on past the bits", 16, T4Stream().row({4, 4}), ROW_INCOMPLETE, {}},
    };
}

}  // namespace

TEST(Huffman1d, EachCaseAtEveryStartBit)
{
    for (const Row& r : rows()) {
        for (uint32_t lead = 0; lead < 8; ++lead) {
            SCOPED_TRACE(std::string(r.name) + ", width " + std::to_string(r.width) + ", from bit " +
                         std::to_string(lead));
            T4Stream s = ledBy(lead);
            // The case's bits behind the lead, then zeros to the byte's end.
            const Bytes bits = r.stream.bytes();
            for (size_t k = 0; k < r.stream.bitCount(); ++k) s.bits((bits[k / 8] >> (7 - k % 8)) & 1u, 1);
            const Bytes stream = s.bytes();
            const Decoded d = decode(stream, stream.size(), lead, r.width);
            EXPECT_EQ(d.result, r.want) << "have " << rowResultText(d.result) << ", want " << rowResultText(r.want);
            if (r.want > 0) {
                EXPECT_EQ(d.row, r.wantRow) << "have " << hexText(d.row) << "\nwant " << hexText(r.wantRow);
            }
            expectLikeModel(stream, stream.size(), lead, r.width);
        }
    }
}

// A row that ends in its bits answers "incomplete" for every shorter
// supply of bytes, like the model (a bad code as soon as its bits prove it).
TEST(Huffman1d, EveryTruncationOfACompleteRowIsIncomplete)
{
    for (const Row& r : rows()) {
        if (r.want <= 0) continue;
        const size_t used = (size_t(r.want) + 7) / 8;
        for (size_t available = 0; available < used; ++available) {
            SCOPED_TRACE(std::string(r.name) + ", " + std::to_string(available) + " of " + std::to_string(used) +
                         " bytes");
            const Bytes stream = r.stream.bytes();
            EXPECT_EQ(decode(stream, available, 0, r.width).result, ROW_INCOMPLETE);
            expectLikeModel(stream, available, 0, r.width);
        }
    }
}

// Every run length 0..300 of either colour, behind a run of the other
// colour and before one, at every start bit: the row exactly as wide as the
// runs, so the last store is at the guard page; and every truncation.
TEST(Huffman1d, EveryShortRunOfEitherColourAtEveryStartBit)
{
    for (bool black : {false, true}) {
        for (uint32_t n = 0; n <= 300; ++n) {
            for (uint32_t lead = 0; lead < 8; ++lead) {
                SCOPED_TRACE(std::string(black ? "black" : "white") + " run of " + std::to_string(n) + " from bit " +
                             std::to_string(lead));
                // White first: a black run stands between two white ones.
                const std::vector<uint32_t> runs =
                    black ? std::vector<uint32_t>{3, n, 2} : std::vector<uint32_t>{n, 1, n % 7 + 1};
                const uint16_t width = uint16_t(sum(runs));
                T4Stream s = ledBy(lead);
                s.eol().row(runs).eol();
                const Bytes stream = s.bytes();
                const Decoded d = decode(stream, stream.size(), lead, width);
                ASSERT_EQ(d.result, int32_t(s.bitCount() - 12 - lead)) << rowResultText(d.result);
                ASSERT_EQ(d.row, packedRow(runs, width)) << "have " << hexText(d.row);
                // Every truncation, at two phases of the row's bits.
                if (lead != 0 && lead != 3) continue;
                for (size_t available = 0; available <= stream.size(); ++available) {
                    expectLikeModel(stream, available, lead, width);
                }
            }
        }
    }
}

// Every make-up size 64..2560 of either colour, with terminating codes 0
// and 63 behind it, and runs past 2560 that take two or three make-up
// codes, at every start bit.
TEST(Huffman1d, EveryMakeUpSizeAtEveryStartBit)
{
    std::vector<uint32_t> lengths;
    for (uint32_t m = 64; m <= 2560; m += 64) {
        lengths.push_back(m);
        lengths.push_back(m + 63);
    }
    for (uint32_t n : {2623u, 2624u, 5119u, 5120u, 5184u, 7743u, 32767u - 5u}) lengths.push_back(n);
    for (bool black : {false, true}) {
        for (uint32_t n : lengths) {
            for (uint32_t lead = 0; lead < 8; ++lead) {
                SCOPED_TRACE(std::string(black ? "black" : "white") + " run of " + std::to_string(n) + " from bit " +
                             std::to_string(lead));
                const std::vector<uint32_t> runs =
                    black ? std::vector<uint32_t>{1, n, 4} : std::vector<uint32_t>{n, 2, 3};
                const uint16_t width = uint16_t(sum(runs));
                T4Stream s = ledBy(lead);
                s.row(runs);
                const Bytes stream = s.bytes();
                const Decoded d = decode(stream, stream.size(), lead, width);
                ASSERT_EQ(d.result, int32_t(s.bitCount() - lead)) << rowResultText(d.result);
                ASSERT_EQ(d.row, packedRow(runs, width));
                expectLikeModel(stream, stream.size(), lead, width);
                // Cut inside the make-up code, right after it, inside the
                // terminating code.
                for (size_t available = 0; available < stream.size() && available < 6; ++available) {
                    expectLikeModel(stream, available, lead, width);
                }
            }
        }
    }
}

// Random bits behind a row start, and random bits inside a row of random
// runs: the decoder and the model agree on every answer (a code, a bad
// code, incomplete) at every supply length, so the 13-bit look-up and its
// handling near the end of the data match a bit-by-bit walk.
TEST(Huffman1d, RandomBitsLikeTheModel)
{
    Xorshift32 next(0x2545F491u);
    for (int round = 0; round < 4000; ++round) {
        T4Stream s;
        const uint32_t lead = next() % 8;
        for (uint32_t k = 0; k < lead; ++k) s.bits(next() & 1u, 1);
        std::vector<uint32_t> runs;
        const uint32_t count = next() % 5;
        for (uint32_t k = 0; k < count; ++k) runs.push_back(next() % 3 == 0 ? next() % 200 : next() % 8);
        if (next() % 2 == 0) s.eol(next() % 10);
        s.row(runs);
        // Random tail, biased toward zeros so that fill, EOLs and the
        // codes with long zero prefixes turn up.
        const uint32_t tail = next() % 40;
        for (uint32_t k = 0; k < tail; ++k) s.bits(next() % 3 == 0 ? 1u : 0u, 1);
        const Bytes stream = s.bytes();
        const uint16_t width = uint16_t(sum(runs) + next() % 12 + (next() % 4 == 0 ? 0 : 1));
        SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width) + ", from bit " +
                     std::to_string(lead) + ", stream " + hexText(stream));
        for (size_t available = 0; available <= stream.size(); ++available) {
            expectLikeModel(stream, available, lead, width);
        }
    }
}

// Pictures of the fixture's encoder in each layout, decoded row by row with
// the bit position carried on: each row comes out as the picture's row,
// and the rows' end finds the end of the data when the layout has one.
TEST(Huffman1d, EncodedPicturesDecodeBackRowByRow)
{
    struct Case {
        const char* name;
        int32_t width, height;
        fixture::T4Layout layout;
    };
    const Case cases[] = {
        {"EOLs and RTC", 37, 9, {}},
        {"no EOL at all", 37, 9, {false, false, false, 0, false}},
        {"EOL before the first row only", 64, 5, {true, false, true, 0, false}},
        {"fill before each EOL", 21, 6, {true, true, true, 5, false}},
        {"EOLs aligned to bytes", 50, 7, {true, true, true, 0, true}},
        {"wide", 5000, 3, {}},
        {"widest", int32_t(HUFFMAN_WIDTH_LIMIT), 2, {}},
    };
    for (const Case& c : cases) {
        fixture::Picture pic = fixture::patternPicture(c.width, c.height, 1, 3);
        // Long runs too: a band of each colour.
        for (int32_t x = 0; x < c.width / 2; ++x) pic.at(x, 1) = 1;
        const Bytes stream = fixture::encodeHuffman1d(pic, c.layout);
        uint32_t bit = 0;
        for (int32_t fileRow = 0; fileRow < c.height; ++fileRow) {
            SCOPED_TRACE(std::string(c.name) + ", file row " + std::to_string(fileRow));
            const Decoded d = decode(stream, stream.size(), bit, uint16_t(c.width));
            ASSERT_GT(d.result, 0) << rowResultText(d.result);
            const int32_t y = c.height - 1 - fileRow;
            ASSERT_EQ(d.row, packedRow(fixture::rowRuns(pic, y), uint32_t(c.width)));
            expectLikeModel(stream, stream.size(), bit, uint16_t(c.width));
            bit += uint32_t(d.result);
        }
        if (c.layout.rtc) {
            EXPECT_EQ(decode(stream, stream.size(), bit, uint16_t(c.width)).result, ROW_END_OF_DATA);
        }
    }
}

TEST(Huffman1d, ArgumentsOutsideTheLimits)
{
    const Bytes stream = T4Stream().run(false, 8).bytes();
    uint8_t out[8] = {};
    EXPECT_EQ(decodeHuffmanBits(out, stream.data(), uint32_t(stream.size()), 0, 0), ROW_MALFORMED) << "width 0";
    EXPECT_EQ(decodeHuffmanBits(out, stream.data(), uint32_t(stream.size()), 9, 8), ROW_MALFORMED)
        << "start bit past the bits";
    EXPECT_EQ(decodeHuffmanBits(out, stream.data(), uint32_t(stream.size()), 8, 8), ROW_INCOMPLETE)
        << "start bit at the end";
    EXPECT_EQ(decodeHuffmanBits(out, nullptr, HUFFMAN_AVAILABLE_LIMIT + 1, 0, 8), ROW_MALFORMED)
        << "more bytes than the limit";
}
