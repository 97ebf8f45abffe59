// SPDX-License-Identifier: MIT
// rle_rows.h - what the RLE8, RLE4 and RLE24 row decoders share: the escapes
// of their codes, a row's prologue, its end, and the delta, all in pixels,
// so that each decoder differs only in how big a pixel is and how its runs
// are stored.
#pragma once
#include <cstdint>
#include <cstring>

#include "decode/row_cursor.h"

// The bytes behind a row that the decoders may store into, and the caller
// clears: RLE8 and RLE4 runs go out as whole 16-byte blocks, reaching up to
// 15 bytes past a run's last pixel (63 with SSE2); RLE24 runs as blocks of
// four three-byte pixels (9 bytes past), with SSE2 as turns of 16 pixels
// (45 bytes past). A row of an index a pixel needs capacity + RLE_STORE_MARGIN
// bytes of room, an RLE24 row 3 * capacity + RLE24_STORE_MARGIN.
constexpr uint32_t RLE_STORE_MARGIN = 64;
constexpr uint32_t RLE24_STORE_MARGIN = 48;

namespace rle {

constexpr uint8_t ESCAPE = 0x00;         // a code's first byte: its second says which escape
constexpr uint8_t END_OF_LINE = 0x00;    // 00 00: the row ends
constexpr uint8_t END_OF_BITMAP = 0x01;  // 00 01: the row and the picture end
constexpr uint8_t DELTA = 0x02;          // 00 02 dx dy: the position moves dx right, dy down
constexpr uint32_t DELTA_OFFSET_BYTES = 2;

// A row's bounds, from its cursor: runs may fill the capacity, and a delta
// moves no further than the file's width (never past the capacity).
struct Bounds {
    bool fits;            // a capacity the decoders take and a start within the bounds
    uint32_t capacity;    // pixels
    uint32_t widthLimit;  // pixels
};

// The prologue of every RLE row: its bounds, the columns a delta from the
// row above passed over set to 0 (pixelBytes each), no rows moved down yet.
inline Bounds beginRow(uint8_t* out, uint32_t pixelBytes, RowCursor& cursor)
{
    const uint32_t capacity = cursor.capacity;
    const uint32_t widthLimit = cursor.fileWidth < capacity ? cursor.fileWidth : capacity;
    const bool fits = capacity <= RLE_CAPACITY_LIMIT && cursor.start <= widthLimit;
    if (fits && cursor.start > 0) memset(out, 0, pixelBytes * uint32_t(cursor.start));
    cursor.rowsDown = 0;
    return Bounds{fits, capacity, widthLimit};
}

// 00 00 and 00 01, the codes' `taken` bytes up to them included: the row
// ends with `written` pixels, and 00 01 ends the picture with it.
inline RowResult endRow(uint32_t second, uint32_t written, uint32_t taken, RowCursor& cursor)
{
    cursor.reached = uint16_t(written);
    return second == END_OF_LINE ? rowDone(taken) : rowEnded(RowStatus::EndOfBitmap);
}

enum class DeltaMove : uint8_t {
    Along,      // the columns passed over are 0, and the row goes on
    EndsRow,    // the row ends here; the cursor says where the next one starts
    Malformed,  // past the file's width (runs may have filled the row's pixels past it)
};

// 00 02 dx dy after `written` pixels, whose next pixel is at `at`: a move
// along the row clears its dx pixels there; one down ends the row.
inline DeltaMove delta(uint8_t* at, uint32_t pixelBytes, uint32_t written, uint32_t dx, uint32_t dy,
                       uint32_t widthLimit, RowCursor& cursor)
{
    if (written > widthLimit || dx > widthLimit - written) return DeltaMove::Malformed;
    if (dy > 0) {
        cursor.reached = uint16_t(written);
        cursor.rowsDown = uint8_t(dy);
        cursor.nextColumn = uint16_t(written + dx);
        return DeltaMove::EndsRow;
    }
    if (dx > 0) memset(at, 0, pixelBytes * dx);
    return DeltaMove::Along;
}

}  // namespace rle
