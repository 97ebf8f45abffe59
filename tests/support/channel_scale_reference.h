// SPDX-License-Identifier: MIT
// channel_scale_reference.h - one colour channel of one 16- or 32-bit pixel
// scaled to 8 bits by the arithmetic alone, as the tests' reference for the
// module's tabled and computed channels (decode/channel_scaling.h).
#pragma once
#include <cstdint>

// (pixel & mask) >> shift, where shift is the mask's lowest set bit, scaled
// by (v * 255 + max / 2) / max with max = mask >> shift, in 64 bits. A mask
// of 0 gives 0.
uint8_t scaleChannel(uint32_t pixel, uint32_t mask);
