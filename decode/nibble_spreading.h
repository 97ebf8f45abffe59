// SPDX-License-Identifier: MIT
// nibble_spreading.h - packed 4-bit pixels spread to one byte each, high
// nibble first: whole uncompressed rows (unpackNibblesPlain and its SSE2
// twin, for the row loop) and the absolute runs of RLE4 rows (the inline
// helpers, for the RLE4 decoder).
#pragma once
#include <cstdint>
#include <cstring>

// Two source bytes b0 b1 as their four pixels in one little-endian word:
// b0 >> 4, b0 & 15, b1 >> 4, b1 & 15.
inline uint32_t spreadPair(uint32_t two)
{
    const uint32_t lanes = (two & 0xFFu) | (two & 0xFF00u) << 8;  // b0, b1 in 16-bit lanes
    return ((lanes >> 4) & 0x000F000Fu) | ((lanes & 0x000F000Fu) << 8);
}

// Four source bytes as their eight pixels at out.
inline void spreadFour(uint8_t* out, const uint8_t* src)
{
    uint32_t four;
    memcpy(&four, src, 4);
    const uint32_t front = spreadPair(four & 0xFFFFu);
    const uint32_t back = spreadPair(four >> 16);
    memcpy(out, &front, 4);
    memcpy(out + 4, &back, 4);
}

// out[k] = nibble k of src for k < n, reading exactly (n + 1) / 2
// bytes and writing exactly n.
inline void spreadNibbles(uint8_t* out, const uint8_t* src, uint32_t n)
{
    const uint32_t pairs = n / 2;
    uint32_t k = 0;
    // Four source bytes a turn, loaded once, their eight pixels in two word
    // stores: no load after a store that might alias it.
    for (; k + 4 <= pairs; k += 4) spreadFour(out + 2 * k, src + k);
    for (; k < pairs; ++k) {
        const uint8_t b = src[k];
        out[2 * k] = uint8_t(b >> 4);
        out[2 * k + 1] = uint8_t(b & 0x0F);
    }
    if (n & 1u) out[n - 1] = uint8_t(src[pairs] >> 4);
}

// out[k] = nibble k of src, high nibble first; count <= 0 writes nothing.
void unpackNibblesPlain(uint8_t* out, const uint8_t* src, int16_t count);
// The same with 16-byte SSE2 loads and stores, for processors that have them
// (CpuFeatures::sse2).
void unpackNibblesSse2(uint8_t* out, const uint8_t* src, int16_t count);
