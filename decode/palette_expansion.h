// SPDX-License-Identifier: MIT
// palette_expansion.h - rows of palette indices into host pixels: one byte
// per index for an 8-bit image, or the entry's blue, green, red for a 24-bit
// image.
#pragma once
#include <cstdint>

// The colour table as the 24-bit image takes it: 256 entries of blue, green,
// red and a 0 byte; entries the file does not have are black.
constexpr uint32_t EXPANSION_ENTRIES = 256;
constexpr uint32_t EXPANSION_TABLE_BYTES = EXPANSION_ENTRIES * 4;

// count indices of bitCount (1, 2 or 4) bits, most significant first from
// bit 7 of src[0], to one byte each at dst. Reads (count * bitCount + 7) / 8
// bytes, writes exactly count.
void spreadIndices(uint8_t* dst, const uint8_t* src, uint16_t bitCount, uint32_t count);

// count indices of bitCount (1, 2, 4 or 8) bits, packed as spreadIndices
// takes them, to count blue, green, red triples at dst through table.
// Writes exactly 3 * count bytes.
void expandIndices(uint8_t* dst, const uint8_t* src, uint16_t bitCount, uint32_t count, const uint8_t* table);
