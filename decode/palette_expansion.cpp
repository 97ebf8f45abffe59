// SPDX-License-Identifier: MIT
// palette_expansion.cpp - packed palette indices spread to a byte each, or
// looked up in the colour table as blue, green, red. The table always holds
// 256 entries, so no index a file can hold reaches outside it. Rows start at
// the first bit of their first byte, as file rows do.
#include "decode/palette_expansion.h"

#include <cstring>

namespace {

// Index k of a row of bitCount-bit indices (bitCount divides 8).
inline uint8_t indexAt(const uint8_t* src, uint16_t bitCount, uint32_t k)
{
    const uint32_t perByte = 8u / bitCount;
    const uint32_t shift = 8u - bitCount * (k % perByte + 1u);
    return uint8_t((src[k / perByte] >> shift) & ((1u << bitCount) - 1u));
}

inline void putColour(uint8_t* dst, const uint8_t* table, uint8_t index)
{
    const uint8_t* entry = table + 4u * index;
    dst[0] = entry[0];
    dst[1] = entry[1];
    dst[2] = entry[2];
}

// The entry's four bytes in one store at dst: blue, green, red and the 0
// byte, which lands on the next pixel's first byte; only for a pixel with
// another one after it in the row, whose store then overwrites it.
inline void putColourOverlapping(uint8_t* dst, const uint8_t* table, uint8_t index)
{
    memcpy(dst, table + 4u * index, 4);
}

// Whole source bytes of BITS-bit indices (BITS divides 8), every index but
// the row's last stored with one 4-byte store; returns the indices done.
template <uint32_t BITS>
uint32_t expandWholeBytes(uint8_t* dst, const uint8_t* src, uint32_t count, const uint8_t* table)
{
    constexpr uint32_t PER_BYTE = 8u / BITS;
    constexpr uint32_t VALUE_MASK = (1u << BITS) - 1u;
    // Bytes whose indices all have a successor in the row: count - 1 of them.
    const uint32_t whole = count == 0 ? 0 : (count - 1u) / PER_BYTE;
    for (uint32_t b = 0; b < whole; ++b) {
        const uint32_t byte = src[b];
        uint8_t* out = dst + 3u * PER_BYTE * b;
        for (uint32_t j = 0; j < PER_BYTE; ++j)
            putColourOverlapping(out + 3u * j, table, uint8_t((byte >> (8u - BITS * (j + 1u))) & VALUE_MASK));
    }
    return whole * PER_BYTE;
}

}  // namespace

void spreadIndices(uint8_t* dst, const uint8_t* src, uint16_t bitCount, uint32_t count)
{
    const uint32_t perByte = 8u / bitCount;
    const uint32_t whole = count / perByte;
    const uint8_t valueMask = uint8_t((1u << bitCount) - 1u);
    // Whole source bytes first, then the indices of the last, partial byte.
    for (uint32_t b = 0; b < whole; ++b) {
        const uint8_t byte = src[b];
        uint8_t* out = dst + b * perByte;
        for (uint32_t j = 0; j < perByte; ++j) out[j] = uint8_t((byte >> (8u - bitCount * (j + 1u))) & valueMask);
    }
    for (uint32_t k = whole * perByte; k < count; ++k) dst[k] = indexAt(src, bitCount, k);
}

void expandIndices(uint8_t* dst, const uint8_t* src, uint16_t bitCount, uint32_t count, const uint8_t* table)
{
    uint32_t done = 0;
    switch (bitCount) {
    case 8: done = expandWholeBytes<8>(dst, src, count, table); break;
    case 4: done = expandWholeBytes<4>(dst, src, count, table); break;
    case 2: done = expandWholeBytes<2>(dst, src, count, table); break;
    case 1: done = expandWholeBytes<1>(dst, src, count, table); break;
    default: break;  // no depth of palette indices: every index by the loop below
    }
    // The rest (the last byte's indices) with exact 3-byte stores.
    for (uint32_t k = done; k < count; ++k) putColour(dst + 3 * k, table, indexAt(src, bitCount, k));
}
