// SPDX-License-Identifier: MIT
// nibble_spreading.cpp - whole 4-bit rows spread to a byte a pixel: word
// stores, or 16 source bytes a turn with SSE2 (the bodies are the header's).
#include "decode/nibble_spreading.h"

void unpackNibblesPlain(uint8_t* out, const uint8_t* src, int16_t count)
{
    if (count <= 0) return;
    spreadNibbles(out, src, uint32_t(count));
}

// The stack realigned on entry: the rest of the module needs no more than
// 4-byte alignment from its callers, and SSE2 spills may need 16.
__attribute__((target("sse2"), force_align_arg_pointer)) void unpackNibblesSse2(uint8_t* out, const uint8_t* src,
                                                                                int16_t count)
{
    if (count <= 0) return;
    spreadNibblesSse2(out, src, uint32_t(count));
}
