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

struct PixelScales {
    ChannelScale red;
    ChannelScale green;
    ChannelScale blue;
};

void setChannelScale(ChannelScale& c, uint32_t mask);
void setPixelScales(PixelScales& s, const ColourMasks& masks);

// count pixels of 16 or 32 bits (little-endian, from src) to count blue,
// green, red triples at dst. Reads exactly count * bitCount / 8 bytes and
// writes exactly 3 * count.
void convertDeepPixels(uint8_t* dst, const uint8_t* src, uint16_t bitCount, uint32_t count, const PixelScales& s);
