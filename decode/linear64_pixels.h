// SPDX-License-Identifier: MIT
// linear64_pixels.h - rows of 64-bit pixels (four signed 16-bit little-endian
// fixed-point channels B, G, R, A, 1.0 = 8192, in linear light) as 24-bit
// B, G, R rows in sRGB.
#pragma once
#include <cstdint>

// Bytes of one 64-bit pixel in the file.
constexpr uint32_t LINEAR64_PIXEL_BYTES = 8;

// Reads 8 * pixels bytes of src and writes exactly 3 * pixels bytes of dest.
// Each of B, G and R is clamped to 0..8192 and goes through LINEAR_TO_SRGB
// (decode/linear_to_srgb_table.h); alpha is dropped. The two never overlap.
void convertLinear64Row(uint8_t* dest, const uint8_t* src, uint32_t pixels);
