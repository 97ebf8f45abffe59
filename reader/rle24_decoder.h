// SPDX-License-Identifier: MIT
// rle24_decoder.h - one row of 24-bit RLE codes (the OS/2 2.x compression 4)
// into three bytes a pixel, B, G, R as the file gives them. The codes are
// RLE8's with a pixel of three bytes: n B G R is a run, 00 n and n triplets
// padded to an even byte count an absolute run; 00 00, 00 01 and 00 02 dx dy
// end the line, end the bitmap and move the position.
#pragma once
#include <cstdint>

#include "reader/rle_decoders.h"

// Bytes behind a row of width pixels (3 * width bytes) that the decoders may
// store into: an encoded run goes out as whole blocks of four pixels (12
// bytes, three words of the repeating B G R pattern), so it reaches up to
// three pixels (9 bytes) past its end; with SSE2 as whole turns of 16 pixels
// (48 bytes), up to 45 bytes past it.
constexpr uint32_t RLE24_STORE_MARGIN = 48;

// Decodes one row from src, reading no byte at or beyond src + available,
// into out, which needs room for 3 * width + RLE24_STORE_MARGIN bytes.
// width: the row's pixel capacity, the whole pixels of the padded row
// (negative: ERR_BAD_COMPRESSION at once);
// runs may fill it, deltas may reach cursor.fileWidth (at most width).
// The cursor means what it means for the RLE8 decoders, in pixels:
// out[0 .. 3 * cursor.start) becomes 0 (a delta from the row above passed
// over it), and on success out[0 .. 3 * cursor.reached) holds the row's
// pixels, the columns a delta along the row passed over 0, 0, 0. Bytes at
// and past 3 * cursor.reached are left as the stores left them: the caller
// clears 3 * (stored pixels - reached) bytes from 3 * reached, as it clears
// an RLE8 row's tail.
// Returns the bytes the row took (its ending escape included: end of line,
// or a delta that moves down), RLE_END_OF_BITMAP, ERR_BAD_COMPRESSION (a run
// longer than the pixels still free, a delta past the file's width or a
// start past it), or RLE_ROW_INCOMPLETE when the row does not end within the
// available bytes (an absolute run's triplets and pad byte, a delta's two
// offsets and an encoded run's count and triplet must be among them). An
// absolute run whose count already proves the row malformed is
// ERR_BAD_COMPRESSION even when its triplets are missing (its count is whole
// in its two bytes); an encoded run cut short is RLE_ROW_INCOMPLETE whatever
// its count, as for RLE8. The inputs of cursor are not changed, so a row can
// be decoded again after a refill.
int32_t decodeRle24Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor);

// decodeRle24Row with 16-byte SSE2 stores, for processors that have them
// (processorHasSse2): runs of up to 16 pixels in three stores with no branch
// on their length. Same results, cursor and pixels.
int32_t decodeRle24RowSse2(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor);
