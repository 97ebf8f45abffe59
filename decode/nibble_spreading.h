// SPDX-License-Identifier: MIT
// nibble_spreading.h - packed 4-bit pixels spread to one byte each, high
// nibble first: whole uncompressed rows (unpackNibblesPlain and its SSE2
// twin, for the row loop) and the absolute runs of RLE4 rows (the inline
// helpers, for the RLE4 decoder).
#pragma once
#include <emmintrin.h>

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

// spreadNibbles sixteen source bytes a turn: their high and low nibbles
// masked apart in two registers and interleaved back, high first, into 32
// pixels; the pixels left by the word loop. Inlined only into functions
// compiled for SSE2 (the intrinsics are theirs alone).
__attribute__((target("sse2"), always_inline)) inline void spreadNibblesSse2(uint8_t* out, const uint8_t* src,
                                                                             uint32_t n)
{
    const uint32_t pairs = n / 2;
    const __m128i nibble = _mm_set1_epi8(0x0F);
    uint32_t k = 0;
    for (; k + 16 <= pairs; k += 16) {  // src[k .. k + 15], all below pairs
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
        const __m128i low = _mm_and_si128(bytes, nibble);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 16), _mm_unpackhi_epi8(high, low));
    }
    spreadNibbles(out + 2 * k, src + k, n - 2 * k);
}

// out[k] = nibble k of src, high nibble first; count <= 0 writes nothing.
void unpackNibblesPlain(uint8_t* out, const uint8_t* src, int16_t count);
// The same with 16-byte SSE2 loads and stores, for processors that have them
// (CpuFeatures::sse2).
void unpackNibblesSse2(uint8_t* out, const uint8_t* src, int16_t count);
