// SPDX-License-Identifier: MIT
// rle_reference.h - the reference RLE row decoders the tests and the RLE
// fuzzer hold the module's decoders to: the same codes, cursor and endings
// as decodeRle8RowPlain / decodeRle4RowPlain, but every store within the
// row's pixels, one pixel at a time, so the whole output row is defined.
#pragma once
#include <cstdint>

#include "decode/row_cursor.h"

// Decodes one row from src, reading no byte at or beyond src + available.
// cursor.capacity: the row's pixels (above RLE_CAPACITY_LIMIT: malformed at
// once); runs may fill them, deltas may reach cursor.fileWidth (at most the
// capacity). Returns, as support/row_results.h writes it, the bytes the row
// took (its ending escape included: end of line, or a delta that moves
// down), ROW_END_OF_BITMAP, ROW_MALFORMED, or ROW_INCOMPLETE when the row
// does not end within the available bytes (an absolute run's pad byte and a
// delta's two offsets must be among them). A code whose own two bytes prove
// the row malformed (a run longer than the pixels still free) is
// ROW_MALFORMED even when the bytes behind it are missing. Bytes of out at
// and past cursor.reached are left as they were; the inputs of cursor are
// not changed, so a row can be decoded again.
int32_t decodeRle8Row(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);
int32_t decodeRle4Row(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);
