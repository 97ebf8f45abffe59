// SPDX-License-Identifier: MIT
// channel_scaling.cpp - the colour channels of 16- and 32-bit pixels, each
// extracted by its mask and rounded to 8 bits. Every mask a file can hold is
// defined: 0 gives 0, holes in a mask count as its width, 32-bit wide masks
// and 1-bit channels scale without overflow because the arithmetic is 64-bit.
// Channels of up to 10 bits (all common layouts) come from a table built once
// per read with the same arithmetic; 16-bit pixels whose masks allow it come
// whole from two tables of ready blue, green, red words.
#include "decode/channel_scaling.h"

#include <emmintrin.h>

#include <cassert>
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
    s.split16.split = 0;
}

namespace {

inline uint32_t pixelBgr(uint32_t pixel, const PixelScales& s)
{
    return uint32_t(channelOf(pixel, s.blue)) | uint32_t(channelOf(pixel, s.green)) << 8 |
           uint32_t(channelOf(pixel, s.red)) << 16;
}

// Whether a 16-bit channel mask lies wholly below bit split or wholly at and
// above it; its bits past the pixel's 16 never match any.
inline bool onOneSide(uint32_t mask, uint32_t split)
{
    const uint32_t bits = mask & 0xFFFFu;
    return (bits >> split) == 0 || (bits & ((1u << split) - 1u)) == 0;
}

// The split with the fewest table words that no mask crosses and whose two
// tables fit: from 5 to 11, so each side has at most 2^11 values; 0 for none.
uint32_t bestSplit16(const PixelScales& s)
{
    static_assert(SPLIT_TABLE_WORDS == 1u << 11, "splits from 5 to 11 fill at most 2^11 words a table");
    uint32_t best = 0;
    uint32_t bestWords = UINT32_MAX;
    for (uint32_t split = 5; split <= 11; ++split) {
        if (!onOneSide(s.blue.mask, split) || !onOneSide(s.green.mask, split) || !onOneSide(s.red.mask, split))
            continue;
        const uint32_t words = (1u << split) + (1u << (16 - split));
        if (words < bestWords) {
            best = split;
            bestWords = words;
        }
    }
    return best;
}

}  // namespace

void setSplitTables16(PixelScales& s)
{
    SplitTables16& t = s.split16;
    t.split = bestSplit16(s);
    if (t.split == 0) return;
    // A channel on the other side sees only zero bits there: its value 0
    // scales to 0, so each entry holds its own side's channels alone.
    for (uint32_t v = 0; v < (1u << t.split); ++v) t.low[v] = pixelBgr(v, s);
    for (uint32_t v = 0; v < (1u << (16 - t.split)); ++v) t.high[v] = pixelBgr(v << t.split, s);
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

// 16-bit pixels through the split tables: two loads and an OR a pixel. The
// split is a constant, so its shift and mask are immediates, and both tables
// are read at fixed offsets from t, which leaves the loop registers to spare.
template <uint32_t SPLIT>
void convertSplit16(uint8_t* dst, const uint8_t* src, uint32_t count, const SplitTables16& t)
{
    static_assert(SPLIT >= 5 && SPLIT <= 11, "both tables within SPLIT_TABLE_WORDS");
    if (count == 0) return;
    // pixel < 2^16: pixel & LOW_BITS < 2^SPLIT and pixel >> SPLIT < 2^(16 - SPLIT),
    // both at most SPLIT_TABLE_WORDS.
    constexpr uint32_t LOW_BITS = (1u << SPLIT) - 1u;
    auto bgr = [&t](uint32_t pixel) { return t.low[pixel & LOW_BITS] | t.high[pixel >> SPLIT]; };
    uint32_t k = 0;
    // Two pixels from one word load, while a third follows them.
    for (; k + 2 < count; k += 2) {
        const uint32_t two = readLE32(src + 2 * k);
        putOverlapping(dst + 3 * k, bgr(two & 0xFFFFu));
        putOverlapping(dst + 3 * k + 3, bgr(two >> 16));
    }
    for (; k + 1 < count; ++k) putOverlapping(dst + 3 * k, bgr(readLE16(src + 2 * k)));
    putExact(dst + 3 * (count - 1), bgr(readLE16(src + 2 * (count - 1))));
}

void convertSplit16(uint8_t* dst, const uint8_t* src, uint32_t count, const SplitTables16& t)
{
    switch (t.split) {
    case 5: convertSplit16<5>(dst, src, count, t); break;
    case 6: convertSplit16<6>(dst, src, count, t); break;
    case 7: convertSplit16<7>(dst, src, count, t); break;
    case 8: convertSplit16<8>(dst, src, count, t); break;
    case 9: convertSplit16<9>(dst, src, count, t); break;
    case 10: convertSplit16<10>(dst, src, count, t); break;
    default:
        assert(t.split == 11);
        convertSplit16<11>(dst, src, count, t);
        break;
    }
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
    if (bitCount == 16 && s.split16.split != 0) {
        convertSplit16(dst, src, count, s.split16);
        return;
    }
    if (s.blue.tabled && s.green.tabled && s.red.tabled) {
        if (bitCount == 16) convertTabled<2>(dst, src, count, s);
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

Common16 common16Of(const PixelScales& s)
{
    if (s.blue.mask != 0x001Fu) return Common16::None;
    if (s.red.mask == 0x7C00u && s.green.mask == 0x03E0u) return Common16::Rgb555;
    if (s.red.mask == 0xF800u && s.green.mask == 0x07E0u) return Common16::Rgb565;
    return Common16::None;
}

namespace {

// (v * 255 + max / 2) / max for the 5- and 6-bit channels as a multiply, an
// add and a shift, exact for every v (0..31, 0..63; the tests hold every
// pixel to the arithmetic), each product below 2^16.
constexpr uint32_t SCALE5_MUL = 527, SCALE5_ADD = 23;
constexpr uint32_t SCALE6_MUL = 259, SCALE6_ADD = 33;
constexpr uint32_t SCALE_SHIFT = 6;
static_assert(31 * SCALE5_MUL + SCALE5_ADD < 65536 && 63 * SCALE6_MUL + SCALE6_ADD < 65536, "16-bit lanes");

template <bool G6>
inline uint32_t common16Bgr(uint32_t p)
{
    const uint32_t b = p & 0x1Fu;
    const uint32_t g = G6 ? (p >> 5) & 0x3Fu : (p >> 5) & 0x1Fu;
    const uint32_t r = G6 ? p >> 11 : (p >> 10) & 0x1Fu;
    const uint32_t gMul = G6 ? SCALE6_MUL : SCALE5_MUL, gAdd = G6 ? SCALE6_ADD : SCALE5_ADD;
    return ((b * SCALE5_MUL + SCALE5_ADD) >> SCALE_SHIFT) | ((g * gMul + gAdd) >> SCALE_SHIFT) << 8 |
           ((r * SCALE5_MUL + SCALE5_ADD) >> SCALE_SHIFT) << 16;
}

// Four pixels held as blue, green, red, 0 words to dst[0..12): in each
// 64-bit half the second pixel moves down a byte onto the first one's 0, and
// each half goes out as one 8-byte store, whose last 2 bytes (0) land on the
// pixel after its two.
__attribute__((target("sse2"), always_inline)) inline void putFour(uint8_t* dst, __m128i words)
{
    const __m128i firsts = _mm_set_epi32(0, -1, 0, -1);
    const __m128i pairs =
        _mm_or_si128(_mm_and_si128(words, firsts), _mm_srli_epi64(_mm_andnot_si128(firsts, words), 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), pairs);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 6), _mm_srli_si128(pairs, 8));
}

template <bool G6>
__attribute__((target("sse2"))) void convertCommon16(uint8_t* dst, const uint8_t* src, uint32_t count)
{
    if (count == 0) return;
    const __m128i five = _mm_set1_epi16(0x1F), six = _mm_set1_epi16(0x3F);
    const __m128i mul5 = _mm_set1_epi16(int16_t(SCALE5_MUL)), add5 = _mm_set1_epi16(int16_t(SCALE5_ADD));
    const __m128i mulG = _mm_set1_epi16(int16_t(G6 ? SCALE6_MUL : SCALE5_MUL));
    const __m128i addG = _mm_set1_epi16(int16_t(G6 ? SCALE6_ADD : SCALE5_ADD));
    uint32_t k = 0;
    // Eight pixels a turn while a ninth follows them: the last store reaches
    // 2 bytes into it, which its own store then writes.
    for (; k + 8 < count; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * k));
        __m128i b = _mm_and_si128(v, five);
        __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), G6 ? six : five);
        __m128i r = G6 ? _mm_srli_epi16(v, 11) : _mm_and_si128(_mm_srli_epi16(v, 10), five);
        b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b, mul5), add5), SCALE_SHIFT);
        g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g, mulG), addG), SCALE_SHIFT);
        r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r, mul5), add5), SCALE_SHIFT);
        const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        putFour(dst + 3 * k, _mm_unpacklo_epi16(bg, r));       // pixels 0..3: blue, green, red, 0
        putFour(dst + 3 * k + 12, _mm_unpackhi_epi16(bg, r));  // pixels 4..7
    }
    for (; k + 1 < count; ++k) putOverlapping(dst + 3 * k, common16Bgr<G6>(readLE16(src + 2 * k)));
    putExact(dst + 3 * (count - 1), common16Bgr<G6>(readLE16(src + 2 * (count - 1))));
}

}  // namespace

__attribute__((target("sse2"), force_align_arg_pointer)) void convertCommon16Sse2(uint8_t* dst, const uint8_t* src,
                                                                                  uint32_t count, Common16 layout)
{
    assert(layout != Common16::None);
    if (layout == Common16::Rgb565) convertCommon16<true>(dst, src, count);
    else convertCommon16<false>(dst, src, count);
}
