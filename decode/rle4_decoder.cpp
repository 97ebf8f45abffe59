// SPDX-License-Identifier: MIT
// rle4_decoder.cpp - the RLE4 twins, from the index-row template
// (decode/rle_index_rows.h) over nibbles. They read no byte at or beyond
// src + available; their stores reach at most 15 bytes past a run (63 with
// SSE2), into pixels that later codes write again or into the margin behind
// the row.
#include "decode/rle4_decoder.h"

#include "decode/rle_index_rows.h"

RowResult decodeRle4RowPlain(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    return rle::decodeIndexRow<rle::Packing::Nibbles, false>(out, src, available, cursor);
}

// The stack realigned on entry, as for the RLE8 twin.
__attribute__((target("sse2"), force_align_arg_pointer)) RowResult
decodeRle4RowSse2(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    return rle::decodeIndexRow<rle::Packing::Nibbles, true>(out, src, available, cursor);
}
