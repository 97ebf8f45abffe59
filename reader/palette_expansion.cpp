// palette_expansion.cpp - packed palette indices spread to a byte each, or
// looked up in the colour table as blue, green, red. The table always holds
// 256 entries, so no index a file can hold reaches outside it. Rows start at
// the first bit of their first byte, as file rows do.
#include "reader/palette_expansion.h"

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
    if (bitCount == 8) {
        for (uint32_t k = 0; k < count; ++k) putColour(dst + 3 * k, table, src[k]);
        return;
    }
    for (uint32_t k = 0; k < count; ++k) putColour(dst + 3 * k, table, indexAt(src, bitCount, k));
}
