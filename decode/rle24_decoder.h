// SPDX-License-Identifier: MIT
// rle24_decoder.h - one row of 24-bit RLE codes (the OS/2 2.x compression 4)
// into three bytes a pixel, B, G, R as the file gives them: the plain decoder
// and its SSE2 twin, of the one signature of row decoders
// (decode/row_cursor.h). The codes are RLE8's with a pixel of three bytes:
// n B G R is a run, 00 n and n triplets padded to an even byte count an
// absolute run; 00 00, 00 01 and 00 02 dx dy end the line, end the bitmap
// and move the position.
#pragma once
#include <cstdint>

#include "decode/row_cursor.h"

// Decodes one row from src, reading no byte at or beyond src + available,
// into out, which needs room for 3 * cursor.capacity + RLE24_STORE_MARGIN
// bytes (decode/rle_rows.h): an encoded run goes out as whole blocks of four
// pixels (12 bytes, three words of the repeating B G R pattern), so it
// reaches up to three pixels (9 bytes) past its end.
// cursor.capacity: the row's pixels, the whole pixels of the padded row
// (above RLE_CAPACITY_LIMIT: Malformed at once); runs may fill them, deltas
// may reach cursor.fileWidth (at most the capacity). The cursor means what
// it means for the RLE8 decoders, in pixels: out[0 .. 3 * cursor.start)
// becomes 0 (a delta from the row above passed over it), and once the row
// has ended out[0 .. 3 * cursor.reached) holds the row's pixels, the columns
// a delta along the row passed over 0, 0, 0. Bytes at and past
// 3 * cursor.reached are left as the stores left them: the caller clears
// 3 * (stored pixels - reached) bytes from 3 * reached, as it clears an RLE8
// row's tail.
// Returns Done with the bytes the row took (its ending escape included: end
// of line, or a delta that moves down), EndOfBitmap, Malformed (a run longer
// than the pixels still free, a delta past the file's width or a start past
// it), or Incomplete when the row does not end within the available bytes
// (an absolute run's triplets and pad byte, a delta's two offsets and an
// encoded run's count and triplet must be among them). An absolute run whose
// count already proves the row malformed is Malformed even when its triplets
// are missing (its count is whole in its two bytes); an encoded run cut
// short is Incomplete whatever its count, as for RLE8.
RowResult decodeRle24RowPlain(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);

// The same with 16-byte SSE2 stores, for processors that have them
// (CpuFeatures::sse2): runs in whole turns of 16 pixels (48 bytes), up to 45
// bytes past them, runs of up to 32 pixels with no branch on their length.
// Same results, cursor and pixels.
RowResult decodeRle24RowSse2(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);
