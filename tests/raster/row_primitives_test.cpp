// SPDX-License-Identifier: MIT
// The row primitives against a bit-by-bit model of what they promise: every
// bit position, every short count and the longest rows, in buffers that end
// (or begin) at a guard page, so a byte read or written outside the stated
// extent crashes the test. Rows computed by hand pin the model itself down.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "raster/row_primitives.h"
#include "support/guarded_buffer.h"
#include "support/hex_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- the model: one bit at a time, most significant bit first ------------
bool getBit(const uint8_t* row, unsigned p)
{
    return ((row[p / 8] >> (7 - p % 8)) & 1u) != 0;
}

void setBit(uint8_t* row, unsigned p, bool v)
{
    const uint8_t mask = uint8_t(0x80u >> (p % 8));
    row[p / 8] = v ? uint8_t(row[p / 8] | mask) : uint8_t(row[p / 8] & ~mask);
}

// Source bits 0..n-1 into destination bit positions i..i+n-1; nothing else.
void modelMerge(uint8_t* dst, const uint8_t* src, unsigned column, unsigned n)
{
    const unsigned i = column % 8;
    for (unsigned p = 0; p < n; ++p) setBit(dst, i + p, getBit(src, p));
}

// Source bit positions i..i+n-1 into destination bits 0..n-1, the rest of the
// last destination byte 0; (n + 7) / 8 bytes in all.
void modelExtract(uint8_t* dst, const uint8_t* src, unsigned column, unsigned n)
{
    const unsigned i = column % 8;
    for (unsigned p = 0; p < (n + 7) / 8 * 8; ++p) setBit(dst, p, p < n ? getBit(src, i + p) : false);
}

// ---- helpers --------------------------------------------------------------
Bytes pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = uint8_t(x >> 11);
    }
    return b;
}

// Compares have with want byte for byte and names the first difference.
::testing::AssertionResult sameBytes(const uint8_t* have, const Bytes& want)
{
    for (size_t k = 0; k < want.size(); ++k) {
        if (have[k] != want[k]) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "byte %zu: have %02X, want %02X", k, have[k], want[k]);
            return ::testing::AssertionFailure() << buf << "\n  have: " << hexText(have, want.size(), 24)
                                                 << "\n  want: " << hexText(want.data(), want.size(), 24);
        }
    }
    return ::testing::AssertionSuccess();
}

GuardedBuffer guardedCopy(const Bytes& b, GuardSide side)
{
    GuardedBuffer g(b.size(), side);
    for (size_t k = 0; k < b.size(); ++k) g.data()[k] = b[k];
    return g;
}

const GuardSide SIDES[] = {GuardSide::After, GuardSide::Before};
const char* sideName(GuardSide s) { return s == GuardSide::After ? "guard after" : "guard before"; }

// One merge against the model. Source: exactly (n + 7) / 8 bytes; destination:
// exactly bytes 0..(i + n - 1) / 8, both against a guard page on `side`.
void checkMerge(unsigned column, unsigned n, GuardSide side, uint32_t seed)
{
    const unsigned i = column % 8;
    const Bytes src = pattern((n + 7) / 8, seed);
    const Bytes before = pattern((i + n - 1) / 8 + 1, seed ^ 0x5555u);
    Bytes want = before;
    modelMerge(want.data(), src.data(), column, n);

    GuardedBuffer s = guardedCopy(src, side);
    GuardedBuffer d = guardedCopy(before, side);
    mergeBitRow(d.data(), s.data(), uint16_t(column), int16_t(n));
    EXPECT_TRUE(sameBytes(d.data(), want))
        << "mergeBitRow column " << column << " count " << n << " (" << sideName(side) << ")\n  src:    "
        << hexText(src.data(), src.size(), 24) << "\n  before: " << hexText(before.data(), before.size(), 24);
}

// One extract against the model. Source: exactly bytes 0..(i + n - 1) / 8;
// destination: exactly (n + 7) / 8 bytes, every one of them written.
void checkExtract(unsigned column, unsigned n, GuardSide side, uint32_t seed)
{
    const unsigned i = column % 8;
    const Bytes src = pattern((i + n - 1) / 8 + 1, seed);
    const Bytes before = pattern((n + 7) / 8, seed ^ 0xAAAAu);
    Bytes want = before;
    modelExtract(want.data(), src.data(), column, n);

    GuardedBuffer s = guardedCopy(src, side);
    GuardedBuffer d = guardedCopy(before, side);
    extractBitRow(d.data(), s.data(), uint16_t(column), int16_t(n));
    EXPECT_TRUE(sameBytes(d.data(), want))
        << "extractBitRow column " << column << " count " << n << " (" << sideName(side) << ")\n  src:    "
        << hexText(src.data(), src.size(), 24) << "\n  before: " << hexText(before.data(), before.size(), 24);
}

// Columns 0..15 cover every bit position twice (only column mod 8 counts).
constexpr unsigned SHORT_COLUMNS = 16;
constexpr unsigned SHORT_COUNT_MAX = 64;
// The widest 1-bit rectangle, and counts just under it that end mid-byte.
const unsigned LONG_COUNTS[] = {32384, 32383, 32377};

}  // namespace

TEST(MergeBitRow, MatchesTheBitModelAtEveryPositionAndShortCount)
{
    for (GuardSide side : SIDES)
        for (unsigned column = 0; column < SHORT_COLUMNS; ++column)
            for (unsigned n = 1; n <= SHORT_COUNT_MAX; ++n) checkMerge(column, n, side, column * 1000 + n);
}

TEST(MergeBitRow, MatchesTheBitModelOnTheLongestRows)
{
    for (GuardSide side : SIDES)
        for (unsigned column = 0; column < 8; ++column)
            for (unsigned n : LONG_COUNTS) checkMerge(column, n, side, column + n);
}

TEST(ExtractBitRow, MatchesTheBitModelAtEveryPositionAndShortCount)
{
    for (GuardSide side : SIDES)
        for (unsigned column = 0; column < SHORT_COLUMNS; ++column)
            for (unsigned n = 1; n <= SHORT_COUNT_MAX; ++n) checkExtract(column, n, side, column * 1000 + n);
}

TEST(ExtractBitRow, MatchesTheBitModelOnTheLongestRows)
{
    for (GuardSide side : SIDES)
        for (unsigned column = 0; column < 8; ++column)
            for (unsigned n : LONG_COUNTS) checkExtract(column, n, side, column + n);
}

// Rows computed by hand, so that the model above cannot be wrong in the same
// way as the routines.
TEST(BitRows, HandComputedRows)
{
    struct Row {
        const char* name;
        bool merge;
        uint16_t column;
        int16_t count;
        Bytes src, before, want;
    };
    const Row rows[] = {
        {"merge 3 zero bits at 2 into FF", true, 2, 3, {0x00}, {0xFF}, {0xC7}},
        {"merge A5 at 4 into 0F F0", true, 4, 8, {0xA5}, {0x0F, 0xF0}, {0x0A, 0x50}},
        {"merge 9 zero bits at 1 into FF FF", true, 1, 9, {0x00, 0x00}, {0xFF, 0xFF}, {0x80, 0x3F}},
        {"merge at column 10 acts as at 2", true, 10, 3, {0x00}, {0xFF}, {0xC7}},
        {"merge drops source bits past the run", true, 3, 2, {0xFF}, {0x00}, {0x18}},
        {"extract 12 bits at 5", false, 5, 12, {0x3C, 0xA5, 0xFF}, {0x11, 0x11}, {0x94, 0xB0}},
        {"extract 16 bits at 4", false, 4, 16, {0x12, 0x34, 0x56}, {0x11, 0x11}, {0x23, 0x45}},
        {"extract 1 bit at 0", false, 0, 1, {0xFF}, {0x11}, {0x80}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GuardedBuffer s = guardedCopy(r.src, GuardSide::After);
        GuardedBuffer d = guardedCopy(r.before, GuardSide::After);
        if (r.merge) {
            mergeBitRow(d.data(), s.data(), r.column, r.count);
        } else {
            extractBitRow(d.data(), s.data(), r.column, r.count);
        }
        EXPECT_TRUE(sameBytes(d.data(), r.want));
    }
}

// Below 1 bit there is nothing to do: null buffers prove nothing is touched.
TEST(BitRows, CountBelowOneReadsAndWritesNothing)
{
    const int16_t counts[] = {0, -1, -8, -32768};
    for (int16_t n : counts) {
        for (uint16_t column : {uint16_t(0), uint16_t(5)}) {
            SCOPED_TRACE("count " + std::to_string(n) + " column " + std::to_string(column));
            mergeBitRow(nullptr, nullptr, column, n);
            extractBitRow(nullptr, nullptr, column, n);
        }
    }
}

TEST(BitRows, MaskTablesSplitEachByteAroundItsPosition)
{
    for (unsigned i = 0; i < 8; ++i) {
        SCOPED_TRACE(testing::Message() << "position " << i);
        const uint8_t position = uint8_t(0x80u >> i);
        EXPECT_EQ(LEFT_MASKS[i] & RIGHT_MASKS[i], 0);
        EXPECT_EQ(LEFT_MASKS[i] | RIGHT_MASKS[i] | position, 0xFF);
        EXPECT_EQ(LEFT_MASKS[i] & (2 * position - 1), 0) << "LEFT_MASKS holds only bits before the position";
        EXPECT_LT(RIGHT_MASKS[i], position) << "RIGHT_MASKS holds only bits after the position";
    }
}

// The destination is exactly as long as the bytes that must be written, so a
// store past them hits the guard page; a count whose low 16 bits are 0 gets
// an empty buffer.
TEST(FillBytes, WritesTheLowByteLow16BitsCountTimes)
{
    struct Row {
        const char* name;
        uint32_t value;
        uint32_t count;
        size_t want;
    };
    const Row rows[] = {
        {"one byte", 0x5A, 1, 1},
        {"below a word", 0x5A, 3, 3},
        {"one word", 0x5A, 4, 4},
        {"word and tail", 0x5A, 5, 5},
        {"value's low byte only", 0x3AB, 7, 7},
        {"zero", 0x5A, 0, 0},
        {"0x10000 is 0", 0x5A, 0x10000, 0},
        {"0x10001 is 1", 0x5A, 0x10001, 1},
        {"largest count", 0xFF, 0xFFFF, 0xFFFF},
        {"high bits of count dropped", 0x00, 0xABCD1003, 0x1003},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + ": value " + std::to_string(r.value) + " count " + std::to_string(r.count));
        for (GuardSide side : SIDES) {
            GuardedBuffer d(r.want, side, 0xC3);
            EXPECT_EQ(fillBytes(d.data(), r.value, r.count), d.data());
            EXPECT_TRUE(sameBytes(d.data(), Bytes(r.want, uint8_t(r.value))));
        }
    }
}

TEST(CopyForward, CopiesLow16BitsOfTheCount)
{
    struct Row {
        const char* name;
        uint32_t count;
        size_t want;
    };
    const Row rows[] = {
        {"zero", 0, 0},           {"one", 1, 1},           {"odd", 7, 7},
        {"read area", 12144, 12144}, {"0x10003 is 3", 0x10003, 3}, {"0x10000 is 0", 0x10000, 0},
        {"largest count", 0xFFFF, 0xFFFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + ": count " + std::to_string(r.count));
        const Bytes src = pattern(r.want, r.count);
        for (GuardSide side : SIDES) {
            GuardedBuffer s = guardedCopy(src, side);
            GuardedBuffer d(r.want, side, 0xC3);
            EXPECT_EQ(copyForward(d.data(), s.data(), r.count), d.data());
            EXPECT_TRUE(sameBytes(d.data(), src));
        }
    }
}

// The pixel reader moves the unread tail of its read area to the front: the
// destination lies below the source and the two overlap.
TEST(CopyForward, OverlapTowardLowerAddressesKeepsTheSourceAsItWas)
{
    struct Row {
        const char* name;
        size_t shift;   // source lies this many bytes above the destination
        uint32_t count;
    };
    const Row rows[] = {
        {"2 bytes down over 8", 2, 8},
        {"1 byte down over a read area", 1, 12143},
        {"in place", 0, 100},
        {"half a read area down", 6072, 6072 + 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bytes area = pattern(r.shift + r.count, uint32_t(r.shift));
        GuardedBuffer g = guardedCopy(area, GuardSide::After);
        const Bytes want(area.begin() + long(r.shift), area.end());
        EXPECT_EQ(copyForward(g.data(), g.data() + r.shift, r.count), g.data());
        EXPECT_TRUE(sameBytes(g.data(), want));
    }
}

// Counts below, at and above the point where the fill and the copy change
// from word stores to the C library, each in a buffer of exactly that many
// bytes between guard pages on either side.
TEST(FillBytes, EveryCountAroundTheShortRunLimit)
{
    for (uint32_t count = 0; count <= 2u * SHORT_RUN_BYTES + 5; ++count) {
        for (GuardSide side : SIDES) {
            SCOPED_TRACE("count " + std::to_string(count) + " (" + sideName(side) + ")");
            GuardedBuffer d(count, side, 0xC3);
            EXPECT_EQ(fillBytes(d.data(), 0x1A5u, count), d.data());
            EXPECT_TRUE(sameBytes(d.data(), Bytes(count, 0xA5)));
        }
    }
}

TEST(CopyForward, EveryCountAroundTheShortRunLimit)
{
    for (uint32_t count = 0; count <= 2u * SHORT_RUN_BYTES + 5; ++count) {
        const Bytes src = pattern(count, count + 1);
        for (GuardSide side : SIDES) {
            SCOPED_TRACE("count " + std::to_string(count) + " (" + sideName(side) + ")");
            GuardedBuffer s = guardedCopy(src, side);
            GuardedBuffer d(count, side, 0xC3);
            EXPECT_EQ(copyForward(d.data(), s.data(), count), d.data());
            EXPECT_TRUE(sameBytes(d.data(), src));
        }
        // Overlapping, the destination 1 to 7 bytes below the source: the
        // copy is what the source held before it began.
        for (size_t shift = 1; shift <= 7; ++shift) {
            SCOPED_TRACE("count " + std::to_string(count) + ", source " + std::to_string(shift) + " bytes above");
            const Bytes area = pattern(shift + count, uint32_t(count * 8 + shift));
            GuardedBuffer g = guardedCopy(area, GuardSide::After);
            const Bytes want(area.begin() + long(shift), area.end());
            EXPECT_EQ(copyForward(g.data(), g.data() + shift, count), g.data());
            EXPECT_TRUE(sameBytes(g.data(), want));
        }
    }
}
