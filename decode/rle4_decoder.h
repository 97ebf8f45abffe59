// SPDX-License-Identifier: MIT
// rle4_decoder.h - one row of BI_RLE4 codes into one palette index a byte,
// as the row loop decodes it: the plain decoder and its SSE2 twin, of the
// one signature of row decoders (decode/row_cursor.h). The codes are
// RLE8's, each byte of a run or of absolute data holding two pixels, high
// nibble first: an encoded run repeats its byte's two nibbles by turns.
#pragma once
#include <cstdint>

#include "decode/row_cursor.h"

// Decodes one row as decodeRle8RowPlain does (decode/rle8_decoder.h), with
// the same results, cursor and room: an absolute run of n pixels takes
// (n + 1) / 2 data bytes, padded to an even count.
RowResult decodeRle4RowPlain(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);

// The same with 16-byte SSE2 stores, for processors that have them
// (CpuFeatures::sse2), as decodeRle8RowSse2. Same results, cursor and pixels.
RowResult decodeRle4RowSse2(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor);
