// SPDX-License-Identifier: MIT
// rle8_decoder.h - one row of BI_RLE8 codes into one palette index a byte,
// as the row loop decodes it: the plain decoder and its SSE2 twin, of the
// one signature of row decoders (decode/row_cursor.h). The tests' reference
// decoders (tests/support/rle_reference.h) take the same codes and cursor
// and give the same results.
#pragma once
#include <cstdint>

#include "decode/row_cursor.h"

// Decodes one row from src, reading no byte at or beyond src + available.
// cursor.capacity: the row's pixels (above RLE_CAPACITY_LIMIT: Malformed at
// once); runs may fill them, deltas may reach cursor.fileWidth (at most the
// capacity). A delta escape (00 02 dx dy) moves the position dx columns
// right and dy rows down; the pixels it passes over are index 0, as are
// out[0 .. cursor.start).
// Returns Done with the bytes the row took (its ending escape included: end
// of line, or a delta that moves down), EndOfBitmap, Malformed, or
// Incomplete when the row does not end within the available bytes (an
// absolute run's pad byte and a delta's two offsets must be among them). A
// code whose own two bytes prove the row malformed (a run longer than the
// pixels still free) is Malformed even when the bytes behind it are missing.
// out needs room for capacity + RLE_STORE_MARGIN bytes (decode/rle_rows.h);
// out[0 .. cursor.reached) holds the row's pixels, the bytes at and past it
// are left as the stores left them (the reader clears the row's rest).
RowResult decodeRle8RowPlain(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);

// The same with 16-byte SSE2 stores, for processors that have them
// (CpuFeatures::sse2): once a row's long runs are common, encoded runs of up
// to 64 pixels go out as the same four stores, reaching up to 63 bytes past
// the run. Same results, cursor and pixels.
RowResult decodeRle8RowSse2(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);
