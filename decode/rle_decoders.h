// SPDX-License-Identifier: MIT
// rle_decoders.h - one row of BI_RLE8 / BI_RLE4 data to one byte per pixel,
// as the row loop decodes it, and the spreading of packed 4-bit rows. The
// tests' reference decoders (tests/support/rle_reference.h) take the same
// codes, results and cursor.
#pragma once
#include <cstdint>

// Where a row's codes start, and where they left the picture's position.
// A delta escape (00 02 dx dy) moves the position dx columns right and dy
// rows down; the pixels it passes over are index 0.
struct RleCursor {
    uint16_t fileWidth = 0;   // in: the file's width; no delta moves past it
    uint16_t start = 0;       // in: the column the row's first code writes (a
                              // delta's target); out[0..start) becomes 0
    uint16_t reached = 0;     // out: out[0..reached) holds the row's pixels
    uint8_t rowsDown = 0;     // out: a delta ended the row and moved this many
                              // rows down (1..255); 0 for any other ending
    uint16_t nextColumn = 0;  // out, with rowsDown: where that row's codes start
};

// Decodes one row from src, reading no byte at or beyond src + available.
// width: the row's pixel capacity (negative: ERR_BAD_COMPRESSION at once);
// runs may fill it, deltas may reach cursor.fileWidth (at most width).
// Returns the bytes the row took (its ending escape included: end of line,
// or a delta that moves down), RLE_END_OF_BITMAP, ERR_BAD_COMPRESSION, or
// RLE_ROW_INCOMPLETE when the row does not end within the available bytes
// (an absolute run's pad byte and a delta's two offsets must be among them).
// A code whose own two bytes prove the row malformed (a run longer than the
// pixels still free) is ERR_BAD_COMPRESSION even when the bytes behind it are
// missing. The inputs of cursor are not changed, so a row can be decoded
// again.
// Runs are stored as whole 16-byte blocks of words, which reach up to 15
// bytes past a run's last pixel (63 with SSE2, below), so that a run's length
// decides a branch only past 16, 32 or 64 pixels. out needs room for width +
// RLE_STORE_MARGIN bytes; out[0..cursor.reached) holds the row's pixels, the
// bytes at and past it are left as the stores left them (the reader clears
// the row's rest).
constexpr uint32_t RLE_STORE_MARGIN = 64;
int32_t decodeRle8RowWide(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor);
int32_t decodeRle4RowWide(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor);

// decodeRle8RowWide and decodeRle4RowWide with 16-byte SSE2 stores, for
// processors that have them (CpuFeatures::sse2): once a row's long runs are
// common, encoded runs of up to 64 pixels go out as the same four stores,
// reaching up to 63 bytes past the run. Same results, cursor and pixels.
int32_t decodeRle8RowSse2(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor);
int32_t decodeRle4RowSse2(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor);

// out[k] = nibble k of src, high nibble first; count <= 0 writes nothing.
void unpackNibbles(uint8_t* out, const uint8_t* src, int16_t count);
// The same with 16-byte SSE2 loads and stores, for processors that have them.
void unpackNibblesSse2(uint8_t* out, const uint8_t* src, int16_t count);
