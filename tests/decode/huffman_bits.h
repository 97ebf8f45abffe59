// SPDX-License-Identifier: MIT
// huffman_bits.h - the module's Huffman 1D row decoder as the Huffman tests
// count its rows: from any start bit, with the answer in the tables' values
// of support/row_results.h, a finished row's being the bits it took.
#pragma once
#include <cstdint>

#include "decode/huffman_1d.h"
#include "support/row_results.h"

inline int32_t decodeHuffmanBits(uint8_t* out, const uint8_t* src, uint32_t available, uint32_t startBit,
                                 uint16_t width)
{
    RowCursor cursor;
    cursor.fileWidth = width;
    cursor.startBit = startBit;
    const RowResult result = decodeHuffmanRowPlain(out, src, available, cursor);
    if (result.status == RowStatus::Done && cursor.reached != width) return ROW_MALFORMED;
    return bitRowCode(result, cursor, startBit);
}
