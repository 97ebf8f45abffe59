// SPDX-License-Identifier: MIT
// Palette indices spread to bytes and expanded to colours, against a model
// that takes every index bit by bit, most significant bit first: every length
// up to 40 at 1, 2, 4 and 8 bits, the source exactly as long as the indices
// need and the output exactly as long as it is written, each before a guard
// page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/palette_expansion.h"
#include "support/guarded_buffer.h"

namespace {

uint8_t modelIndex(const uint8_t* src, uint16_t bitCount, uint32_t k)
{
    uint8_t v = 0;
    for (uint32_t b = 0; b < bitCount; ++b) {
        const uint32_t p = k * bitCount + b;   // bit position in the row
        v = uint8_t(v << 1 | ((src[p / 8] >> (7 - p % 8)) & 1u));
    }
    return v;
}

void fillSource(GuardedBuffer& src, uint32_t seed)
{
    uint32_t s = seed * 2654435761u + 1;
    for (size_t k = 0; k < src.size(); ++k) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        src.data()[k] = uint8_t(s);
    }
}

}  // namespace

TEST(PaletteExpansion, SpreadIndicesOfEveryLength)
{
    for (uint16_t bitCount : {uint16_t(1), uint16_t(2), uint16_t(4)}) {
        for (uint32_t count = 0; count <= 40; ++count) {
            SCOPED_TRACE(std::to_string(bitCount) + "-bit, " + std::to_string(count) + " indices");
            GuardedBuffer src((count * bitCount + 7) / 8, GuardSide::After);
            fillSource(src, count * 8 + bitCount);
            GuardedBuffer out(count, GuardSide::After);
            spreadIndices(out.data(), src.data(), bitCount, count);
            for (uint32_t k = 0; k < count; ++k) {
                ASSERT_EQ(out.data()[k], modelIndex(src.data(), bitCount, k)) << "index " << k;
            }
        }
    }
}

TEST(PaletteExpansion, SpreadIndicesKnownBytes)
{
    const uint8_t src[] = {0b10110001, 0b01000000};
    uint8_t out[6] = {};
    spreadIndices(out, src, 2, 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{2, 3, 0, 1, 1, 0}));
    spreadIndices(out, src, 1, 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 0, 1, 1, 0, 0}));
}

TEST(PaletteExpansion, ExpandIndicesThroughTheTable)
{
    // Entry i: blue i, green 255 - i, red 7i, fourth byte 0xEE (never copied).
    uint8_t table[EXPANSION_TABLE_BYTES];
    for (uint32_t i = 0; i < EXPANSION_ENTRIES; ++i) {
        table[4 * i] = uint8_t(i);
        table[4 * i + 1] = uint8_t(255 - i);
        table[4 * i + 2] = uint8_t(7 * i);
        table[4 * i + 3] = 0xEE;
    }
    for (uint16_t bitCount : {uint16_t(1), uint16_t(2), uint16_t(4), uint16_t(8)}) {
        for (uint32_t count = 0; count <= 40; ++count) {
            SCOPED_TRACE(std::to_string(bitCount) + "-bit, " + std::to_string(count) + " indices");
            GuardedBuffer src((count * bitCount + 7) / 8, GuardSide::After);
            fillSource(src, count * 3 + bitCount);
            GuardedBuffer out(count * 3, GuardSide::After);
            expandIndices(out.data(), src.data(), bitCount, count, table);
            for (uint32_t k = 0; k < count; ++k) {
                const uint8_t i = modelIndex(src.data(), bitCount, k);
                ASSERT_EQ(out.data()[3 * k], uint8_t(i)) << "pixel " << k;
                ASSERT_EQ(out.data()[3 * k + 1], uint8_t(255 - i)) << "pixel " << k;
                ASSERT_EQ(out.data()[3 * k + 2], uint8_t(7 * i)) << "pixel " << k;
            }
        }
    }
}

// Every index but a row's last is stored as its entry's four bytes; the
// output starts at every alignment, ends at a guard page, and the bytes
// before it keep their values, so no store reaches outside the row.
TEST(PaletteExpansion, ExpandIndicesAtEveryAlignmentStayInTheRow)
{
    uint8_t table[EXPANSION_TABLE_BYTES];
    for (uint32_t i = 0; i < EXPANSION_ENTRIES; ++i) {
        table[4 * i] = uint8_t(3 * i + 1);
        table[4 * i + 1] = uint8_t(i ^ 0x5A);
        table[4 * i + 2] = uint8_t(255 - 2 * i);
        table[4 * i + 3] = 0xEE;
    }
    for (uint16_t bitCount : {uint16_t(1), uint16_t(2), uint16_t(4), uint16_t(8)}) {
        for (uint32_t count = 0; count <= 40; ++count) {
            for (uint32_t offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(std::to_string(bitCount) + "-bit, " + std::to_string(count) + " indices, offset " +
                             std::to_string(offset));
                GuardedBuffer src((count * bitCount + 7) / 8, GuardSide::After);
                fillSource(src, count * 5 + offset + bitCount);
                GuardedBuffer out(count * 3 + offset, GuardSide::After, 0xA5);
                expandIndices(out.data() + offset, src.data(), bitCount, count, table);
                for (uint32_t k = 0; k < offset; ++k) ASSERT_EQ(out.data()[k], 0xA5) << "byte before the row";
                for (uint32_t k = 0; k < count; ++k) {
                    const uint8_t i = modelIndex(src.data(), bitCount, k);
                    const uint8_t* o = out.data() + offset + 3 * k;
                    ASSERT_EQ(o[0], table[4 * i]) << "pixel " << k;
                    ASSERT_EQ(o[1], table[4 * i + 1]) << "pixel " << k;
                    ASSERT_EQ(o[2], table[4 * i + 2]) << "pixel " << k;
                }
            }
        }
    }
}
