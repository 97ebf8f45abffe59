// SPDX-License-Identifier: MIT
// channel_scale_reference.cpp - the channel arithmetic of
// channel_scale_reference.h: the mask's lowest set bit found bit by bit, the
// value rounded to 8 bits in 64-bit arithmetic, so masks of any width and
// with holes are defined.
#include "support/channel_scale_reference.h"

uint8_t scaleChannel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0) return 0;
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint64_t v = (pixel & mask) >> shift;
    const uint64_t max = mask >> shift;
    return uint8_t((v * 255u + max / 2u) / max);
}
