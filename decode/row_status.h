// SPDX-License-Identifier: MIT
// row_status.h - how one row ended, as the decoders and the row loop's row
// takers say it: a status beside the count of what the row took. It is the
// only answer a row gives; the public result codes are the reader's to map
// from it (reader/row_loop.cpp), in one place.
#pragma once
#include <cstdint>

enum class RowStatus : uint8_t {
    Done,         // the row ended; the count says what it took
    EndOfBitmap,  // the codes' end-of-bitmap escape ended the row and the picture
    EndOfData,    // the data ended before this row (six EOLs, or the end of the file)
    Incomplete,   // the row goes on past the bytes given: decode it again with more
    Malformed,    // codes no row may hold
    ReadFailed,   // the platform's read failed (the row takers' answer only)
};

struct RowResult {
    RowStatus status;
    uint32_t bytes;  // with Done: the bytes the row took from its first one
};
static_assert(sizeof(RowResult) == 8, "a status and a count, returned in registers");

constexpr RowResult rowDone(uint32_t bytes)
{
    return RowResult{RowStatus::Done, bytes};
}

constexpr RowResult rowEnded(RowStatus status)
{
    return RowResult{status, 0};
}
