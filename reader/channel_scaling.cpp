// channel_scaling.cpp - the colour channels of 16- and 32-bit pixels, each
// extracted by its mask and rounded to 8 bits. Every mask a file can hold is
// defined: 0 gives 0, holes in a mask count as its width, 32-bit wide masks
// and 1-bit channels scale without overflow because the arithmetic is 64-bit.
// Channels of up to 10 bits (all common layouts) come from a table built once
// per read with the same arithmetic.
#include "reader/channel_scaling.h"

#include "host/le_fields.h"

namespace {

uint32_t lowestSetBit(uint32_t mask)
{
    uint32_t shift = 0;
    while (shift < 31 && ((mask >> shift) & 1u) == 0) ++shift;
    return shift;
}

uint8_t scaled(uint64_t v, uint64_t max)
{
    if (max == 0) return 0;
    return uint8_t((v * 255u + max / 2u) / max);
}

inline uint8_t channelOf(uint32_t pixel, const ChannelScale& c)
{
    const uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.tabled) return c.table[v];   // v <= max <= TABLE_CHANNEL_MAX
    return scaled(v, c.max);
}

}  // namespace

uint8_t scaleChannel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0) return 0;
    const uint32_t shift = lowestSetBit(mask);
    return scaled((pixel & mask) >> shift, mask >> shift);
}

void setChannelScale(ChannelScale& c, uint32_t mask)
{
    c.mask = mask;
    c.shift = mask == 0 ? 0 : lowestSetBit(mask);
    c.max = mask >> c.shift;
    c.tabled = c.max <= TABLE_CHANNEL_MAX;
    if (!c.tabled) return;
    for (uint32_t v = 0; v <= c.max; ++v) c.table[v] = scaled(v, c.max);
}

void setPixelScales(PixelScales& s, const ColourMasks& masks)
{
    setChannelScale(s.red, masks.red);
    setChannelScale(s.green, masks.green);
    setChannelScale(s.blue, masks.blue);
}

void convertDeepPixels(uint8_t* dst, const uint8_t* src, uint16_t bitCount, uint32_t count, const PixelScales& s)
{
    if (bitCount == 16) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t pixel = readLE16(src + 2 * k);
            dst[3 * k] = channelOf(pixel, s.blue);
            dst[3 * k + 1] = channelOf(pixel, s.green);
            dst[3 * k + 2] = channelOf(pixel, s.red);
        }
        return;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t pixel = readLE32(src + 4 * k);
        dst[3 * k] = channelOf(pixel, s.blue);
        dst[3 * k + 1] = channelOf(pixel, s.green);
        dst[3 * k + 2] = channelOf(pixel, s.red);
    }
}
