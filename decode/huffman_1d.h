// SPDX-License-Identifier: MIT
// huffman_1d.h - one row of one-dimensional Modified Huffman codes (the
// OS/2 2.x compression 3 of 1-bit files, the 1-D coding of fax rows) into a
// packed 1-bit row. Rows are not byte-aligned: a row starts at any bit, and
// the decoder says where the next one starts, so that the row loop can
// carry the partial byte across a refill. It has no SSE2 twin.
#pragma once
#include <cstdint>

#include "decode/row_cursor.h"

// The widest row the decoder takes: its runs are counted in 32 bits and its
// output is at most 8192 bytes.
constexpr uint32_t HUFFMAN_WIDTH_LIMIT = 65535;
// The most bytes one call takes: their bits, counted from src, fit the
// signed 32-bit result.
constexpr uint32_t HUFFMAN_AVAILABLE_LIMIT = 1u << 24;
// Six EOL codes in a row end the data.
constexpr uint32_t HUFFMAN_RTC_EOLS = 6;

// Decodes the row whose codes start at bit cursor.startBit of src (bit 0 is
// the most significant bit of src[0]), reading no byte at or beyond
// src + available: the row decoder of the one signature
// (decode/row_cursor.h). Before the row's first code the decoder passes over
// fill (zero bits) and EOL codes (eleven zeros, then a one); six EOLs in a
// row end the data. The row's runs alternate white and black, white first,
// each a terminating code (0..63) behind any make-up codes (64..2560) of its
// colour, and the row ends once they sum to cursor.fileWidth. An EOL behind
// the row is left for the next call.
// out gets exactly (fileWidth + 7) / 8 bytes: white is 0, black 1, most
// significant bit first, the bits past the width 0. It is written even when
// the call fails; the caller uses it only once the row is Done.
// Returns:
// - Done: the next row starts at bit cursor.endBit (0..7) of src[bytes];
//   the row took the bits from startBit up to there (fill and EOLs before it
//   included, at least 1); cursor.reached is the width;
// - EndOfData: six EOLs stand before the row; nothing of it;
// - Incomplete: the bits end before the row does (also inside fill or
//   EOLs); the caller may decode the row again from the same startBit with
//   more bytes behind it;
// - Malformed: a code that is in neither table of its colour, 8 to 10 zeros
//   before a one where a row starts, an EOL or a run that passes the width
//   inside a row, a width of 0 or above HUFFMAN_WIDTH_LIMIT, available above
//   HUFFMAN_AVAILABLE_LIMIT, or startBit past the bits available. A bad code
//   is answered as soon as its bits prove it, also when the bits behind it
//   are missing.
RowResult decodeHuffmanRowPlain(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);
