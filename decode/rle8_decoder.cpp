// SPDX-License-Identifier: MIT
// rle8_decoder.cpp - the RLE8 twins, from the index-row template
// (decode/rle_index_rows.h) over bytes. They read no byte at or beyond
// src + available; their stores reach at most 15 bytes past a run (63 with
// SSE2), into pixels that later codes write again or into the margin behind
// the row.
#include "decode/rle8_decoder.h"

#include "decode/rle_index_rows.h"

RowResult decodeRle8RowPlain(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    return rle::decodeIndexRow<rle::Packing::Bytes, false>(out, src, available, cursor);
}

// The stack realigned on entry: the rest of the module needs no more than
// 4-byte alignment from its callers, and SSE2 spills may need 16.
__attribute__((target("sse2"), force_align_arg_pointer)) RowResult
decodeRle8RowSse2(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    return rle::decodeIndexRow<rle::Packing::Bytes, true>(out, src, available, cursor);
}
