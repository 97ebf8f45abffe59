// SPDX-License-Identifier: MIT
// linear64_pixels.cpp - 64-bit pixels into sRGB triplets through the
// constant table of decode/linear_to_srgb_table.h, which a generator script
// writes and a test holds to the formula: no table is filled at run time.
// Every 16-bit value is a level, so no file can reach outside the table:
// below 0 is black, above 1.0 full.
#include "decode/linear64_pixels.h"

#include "decode/linear_to_srgb_table.h"

namespace {

// The channel at p (a signed 16-bit little-endian value) as a table index.
inline uint32_t level(const uint8_t* p)
{
    const int32_t v = int16_t(uint16_t(p[0] | p[1] << 8));
    if (v < 0) return 0;
    return uint32_t(v) > LINEAR_ONE ? LINEAR_ONE : uint32_t(v);
}

}  // namespace

void convertLinear64Row(uint8_t* dest, const uint8_t* src, uint32_t pixels)
{
    for (uint32_t k = 0; k < pixels; ++k) {
        const uint8_t* p = src + LINEAR64_PIXEL_BYTES * k;
        uint8_t* d = dest + 3 * k;
        d[0] = LINEAR_TO_SRGB[level(p)];
        d[1] = LINEAR_TO_SRGB[level(p + 2)];
        d[2] = LINEAR_TO_SRGB[level(p + 4)];
    }
}
