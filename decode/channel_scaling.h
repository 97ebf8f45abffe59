// SPDX-License-Identifier: MIT
// channel_scaling.h - 16- and 32-bit pixels to 24-bit blue, green, red: each
// colour channel taken out by its mask and scaled to 8 bits.
#pragma once
#include <cstdint>

// One channel: (pixel & mask) >> shift, where shift is the mask's lowest set
// bit, scaled by (v * 255 + max / 2) / max with max = mask >> shift, in 64
// bits, so masks of any width and masks with holes are defined. A mask of 0
// gives 0. Channels up to TABLE_CHANNEL_MAX take their 8 bits from a table.
constexpr uint32_t TABLE_CHANNEL_MAX = 1023;

struct ChannelScale {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t max = 0;                      // mask >> shift; 0 for a mask of 0
    bool tabled = false;                   // max <= TABLE_CHANNEL_MAX
    uint8_t table[TABLE_CHANNEL_MAX + 1];  // with tabled: the 8 bits of every v <= max
};

// The three colour masks of a file; alpha has no place in a 24-bit image.
struct ColourMasks {
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
};

// A 16-bit pixel's blue, green and red in two lookups: its bits below split
// index low, its bits from split up index high, and each entry holds the
// three bytes (in a word's low three bytes, the fourth 0) of the channels on
// its side, 0 for the others. OR'd, the two are the pixel's bytes, exactly,
// because no channel mask has bits on both sides. split 0: the masks allow
// no split with both tables within SPLIT_TABLE_WORDS.
constexpr uint32_t SPLIT_TABLE_WORDS = 2048;

struct SplitTables16 {
    uint32_t split = 0;
    uint32_t low[SPLIT_TABLE_WORDS];   // index: pixel & ((1 << split) - 1)
    uint32_t high[SPLIT_TABLE_WORDS];  // index: pixel >> split, of a 16-bit pixel
};

struct PixelScales {
    ChannelScale red;
    ChannelScale green;
    ChannelScale blue;
    SplitTables16 split16;  // none after setPixelScales; setSplitTables16 sets it, for 16-bit files
};

void setChannelScale(ChannelScale& c, uint32_t mask);
void setPixelScales(PixelScales& s, const ColourMasks& masks);

// After setPixelScales, for a 16-bit file: the split tables, when its masks
// allow a split (the 5-5-5 and 5-6-5 layouts among them); split 0 otherwise.
void setSplitTables16(PixelScales& s);

// count pixels of 16 or 32 bits (little-endian, from src) to count blue,
// green, red triples at dst. Reads exactly count * bitCount / 8 bytes and
// writes exactly 3 * count.
void convertDeepPixels(uint8_t* dst, const uint8_t* src, uint16_t bitCount, uint32_t count, const PixelScales& s);

// The two common 16-bit layouts, blue in bits 0-4 under 5 bits of green and
// red (5-5-5, bit 15 unused) or 6 of green and 5 of red (5-6-5).
enum class Common16 : uint8_t { None, Rgb555, Rgb565 };
Common16 common16Of(const PixelScales& s);

// count pixels of a common 16-bit layout to blue, green, red, the same bytes
// as convertDeepPixels, eight at a time by SSE2 arithmetic; only for
// processors that have SSE2 (CpuFeatures::sse2). Reads exactly 2 * count
// bytes and writes exactly 3 * count.
void convertCommon16Sse2(uint8_t* dst, const uint8_t* src, uint32_t count, Common16 layout);
