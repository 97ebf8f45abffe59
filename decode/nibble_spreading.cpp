// SPDX-License-Identifier: MIT
// nibble_spreading.cpp - whole 4-bit rows spread to a byte a pixel: word
// stores, or 16 source bytes a turn with SSE2.
#include "decode/nibble_spreading.h"

#include <emmintrin.h>

void unpackNibblesPlain(uint8_t* out, const uint8_t* src, int16_t count)
{
    if (count <= 0) return;
    spreadNibbles(out, src, uint32_t(count));
}

// Sixteen source bytes a turn: their high and low nibbles masked apart in two
// registers and interleaved back, high first, into 32 pixels; the pixels left
// by the word loop. The stack realigned on entry: the rest of the module
// needs no more than 4-byte alignment from its callers, and SSE2 spills may
// need 16.
__attribute__((target("sse2"), force_align_arg_pointer)) void unpackNibblesSse2(uint8_t* out, const uint8_t* src,
                                                                                int16_t count)
{
    if (count <= 0) return;
    const uint32_t n = uint32_t(count);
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
