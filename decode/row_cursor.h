// SPDX-License-Identifier: MIT
// row_cursor.h - what a row decoder is told about its row and tells back,
// and the one signature every row decoder has, so that the row loop calls
// each row's decoder through one pointer. The RLE decoders read the columns
// (capacity, fileWidth, start; reached, rowsDown, nextColumn), the Huffman
// decoder the width and the bits (fileWidth, startBit; reached, endBit).
#pragma once
#include <cstdint>

#include "decode/row_status.h"

// The RLE decoders count a row's pixels in a signed 16-bit width: a row of
// more pixels is malformed before a code is read, and a compressed file
// whose rows hold more is refused (RLE4: two pixels a byte of the
// uncompressed row; RLE24: rows of as many bytes as the others', 10921
// pixels).
constexpr uint32_t RLE_CAPACITY_LIMIT = 32767;

struct RowCursor {
    // In: the row.
    uint16_t capacity = 0;   // RLE: the pixels the row holds, runs may fill them all
    uint16_t fileWidth = 0;  // the file's width: no RLE delta moves past it (nor past the
                             // capacity); a Huffman row codes exactly this many pixels
    uint16_t start = 0;      // RLE: the column the row's first code writes (a delta's
                             // target); the columns before it become 0
    uint32_t startBit = 0;   // Huffman: the bit the row's codes start at, counted from the
                             // most significant bit of the first byte
    // Out, once the row has ended (Done, EndOfBitmap).
    uint16_t reached = 0;     // out[0 .. reached) holds the row's pixels
    uint8_t rowsDown = 0;     // RLE: a delta ended the row and moved this many rows
                              // down (1..255); 0 for any other ending
    uint16_t nextColumn = 0;  // with rowsDown: the column the row it moved to starts at
    uint8_t endBit = 0;       // Huffman: the next row starts at this bit (0..7) of the
                              // byte at the count; RLE rows end on a byte, 0
};
static_assert(sizeof(RowCursor) == 20, "a plain record of the row's columns and bits");

// Decodes one row from src, reading no byte at or beyond src + available,
// into out. The inputs of cursor are not changed, so that a row answered
// Incomplete can be decoded again with more bytes behind it.
using RowDecoder = RowResult (*)(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);
