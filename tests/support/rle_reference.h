// SPDX-License-Identifier: MIT
// rle_reference.h - the reference RLE row decoders the tests and the RLE
// fuzzer hold the module's decoders to: the same codes, results and cursor as
// decodeRle8RowWide / decodeRle4RowWide, but every store within the row's
// pixels, one pixel at a time, so the whole output row is defined.
#pragma once
#include <cstdint>

#include "decode/rle_decoders.h"

// Decodes one row from src, reading no byte at or beyond src + available.
// width: the row's pixel capacity (negative: ERR_BAD_COMPRESSION at once);
// runs may fill it, deltas may reach cursor.fileWidth (at most width).
// Returns the bytes the row took (its ending escape included: end of line,
// or a delta that moves down), RLE_END_OF_BITMAP, ERR_BAD_COMPRESSION, or
// RLE_ROW_INCOMPLETE when the row does not end within the available bytes
// (an absolute run's pad byte and a delta's two offsets must be among them).
// A code whose own two bytes prove the row malformed (a run longer than the
// pixels still free) is ERR_BAD_COMPRESSION even when the bytes behind it are
// missing. Bytes of out at and past cursor.reached are left as they were;
// the inputs of cursor are not changed, so a row can be decoded again.
int32_t decodeRle8Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor);
int32_t decodeRle4Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor);
