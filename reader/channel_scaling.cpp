// SPDX-License-Identifier: MIT
// channel_scaling.cpp - the colour channels of 16- and 32-bit pixels, each
// extracted by its mask and rounded to 8 bits. Every mask a file can hold is
// defined: 0 gives 0, holes in a mask count as its width, 32-bit wide masks
// and 1-bit channels scale without overflow because the arithmetic is 64-bit.
// Channels of up to 10 bits (all common layouts) come from a table built once
// per read with the same arithmetic.
#include "reader/channel_scaling.h"

#include <cstring>

#include "format/le_fields.h"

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
    if (c.tabled) return c.table[v];  // v <= max <= TABLE_CHANNEL_MAX
    return scaled(v, c.max);
}

}  // namespace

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

namespace {

// A mask of eight bits on a byte boundary: its channel is that byte as it
// stands (max 255, so the scaling is the identity). Returns the byte's
// number, or -1.
int byteLaneOf(uint32_t mask)
{
    for (int lane = 0; lane < 4; ++lane)
        if (mask == 0xFFu << (8 * lane)) return lane;
    return -1;
}

// Blue, green, red of a pixel at dst[0..2] as one 4-byte store, which also
// writes dst[3]; only for a pixel with another one after it in the row, whose
// store then puts its own first byte there.
inline void putOverlapping(uint8_t* dst, uint32_t bgr)
{
    memcpy(dst, &bgr, 4);
}

inline void putExact(uint8_t* dst, uint32_t bgr)
{
    dst[0] = uint8_t(bgr);
    dst[1] = uint8_t(bgr >> 8);
    dst[2] = uint8_t(bgr >> 16);
}

// 32-bit pixels whose three masks are whole bytes: each channel a shift.
void copyByteLanes(uint8_t* dst, const uint8_t* src, uint32_t count, int blue, int green, int red)
{
    if (count == 0) return;
    const uint32_t sb = uint32_t(8 * blue), sg = uint32_t(8 * green), sr = uint32_t(8 * red);
    if (blue == 0 && green == 1 && red == 2) {
        // Blue, green, red already in place: the pixel word itself.
        for (uint32_t k = 0; k + 1 < count; ++k) putOverlapping(dst + 3 * k, readLE32(src + 4 * k));
    } else {
        for (uint32_t k = 0; k + 1 < count; ++k) {
            const uint32_t p = readLE32(src + 4 * k);
            putOverlapping(dst + 3 * k, ((p >> sb) & 0xFFu) | ((p >> sg) & 0xFFu) << 8 | ((p >> sr) & 0xFFu) << 16);
        }
    }
    const uint32_t p = readLE32(src + 4 * (count - 1));
    putExact(dst + 3 * (count - 1), ((p >> sb) & 0xFFu) | ((p >> sg) & 0xFFu) << 8 | ((p >> sr) & 0xFFu) << 16);
}

// Pixels whose three channels are all tabled: the scales are copied into
// locals first, so the stores into dst (which may alias anything) do not
// make the loop reload them, and no pixel takes a branch.
struct TabledChannel {
    uint32_t mask;
    uint32_t shift;
    const uint8_t* table;
};

inline uint32_t tabledBgr(uint32_t pixel, const TabledChannel& b, const TabledChannel& g, const TabledChannel& r)
{
    return uint32_t(b.table[(pixel & b.mask) >> b.shift]) | uint32_t(g.table[(pixel & g.mask) >> g.shift]) << 8 |
           uint32_t(r.table[(pixel & r.mask) >> r.shift]) << 16;
}

template <uint32_t BYTES>
void convertTabled(uint8_t* dst, const uint8_t* src, uint32_t count, const PixelScales& s)
{
    if (count == 0) return;
    const TabledChannel b{s.blue.mask, s.blue.shift, s.blue.table};
    const TabledChannel g{s.green.mask, s.green.shift, s.green.table};
    const TabledChannel r{s.red.mask, s.red.shift, s.red.table};
    auto pixelAt = [src](uint32_t k) { return BYTES == 2 ? uint32_t(readLE16(src + 2 * k)) : readLE32(src + 4 * k); };
    for (uint32_t k = 0; k + 1 < count; ++k) putOverlapping(dst + 3 * k, tabledBgr(pixelAt(k), b, g, r));
    putExact(dst + 3 * (count - 1), tabledBgr(pixelAt(count - 1), b, g, r));
}

// The common 16-bit layouts (5-5-5, 5-6-5) with their masks and shifts as
// constants, so no shift waits for a count register; the tables are read
// through s itself, at fixed offsets from one pointer.
template <uint32_t RED, uint32_t GREEN, uint32_t BLUE>
void convertFixed16(uint8_t* dst, const uint8_t* src, uint32_t count, const PixelScales& s)
{
    if (count == 0) return;
    constexpr uint32_t RS = uint32_t(__builtin_ctz(RED)), GS = uint32_t(__builtin_ctz(GREEN)),
                       BS = uint32_t(__builtin_ctz(BLUE));
    auto bgr = [&s](uint32_t p) {
        return uint32_t(s.blue.table[(p & BLUE) >> BS]) | uint32_t(s.green.table[(p & GREEN) >> GS]) << 8 |
               uint32_t(s.red.table[(p & RED) >> RS]) << 16;
    };
    for (uint32_t k = 0; k + 1 < count; ++k) putOverlapping(dst + 3 * k, bgr(readLE16(src + 2 * k)));
    putExact(dst + 3 * (count - 1), bgr(readLE16(src + 2 * (count - 1))));
}

}  // namespace

void convertDeepPixels(uint8_t* dst, const uint8_t* src, uint16_t bitCount, uint32_t count, const PixelScales& s)
{
    if (bitCount == 32) {
        const int blue = byteLaneOf(s.blue.mask), green = byteLaneOf(s.green.mask), red = byteLaneOf(s.red.mask);
        if (blue >= 0 && green >= 0 && red >= 0) {
            copyByteLanes(dst, src, count, blue, green, red);
            return;
        }
    }
    if (s.blue.tabled && s.green.tabled && s.red.tabled) {
        const bool is555 = s.red.mask == 0x7C00u && s.green.mask == 0x03E0u && s.blue.mask == 0x001Fu;
        const bool is565 = s.red.mask == 0xF800u && s.green.mask == 0x07E0u && s.blue.mask == 0x001Fu;
        if (bitCount == 16 && is555) convertFixed16<0x7C00u, 0x03E0u, 0x001Fu>(dst, src, count, s);
        else if (bitCount == 16 && is565) convertFixed16<0xF800u, 0x07E0u, 0x001Fu>(dst, src, count, s);
        else if (bitCount == 16) convertTabled<2>(dst, src, count, s);
        else convertTabled<4>(dst, src, count, s);
        return;
    }
    // Any channel wider than the tables: the exact arithmetic, pixel by pixel.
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
