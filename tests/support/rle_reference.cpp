// SPDX-License-Identifier: MIT
// rle_reference.cpp - the reference RLE row decoders: one code at a time, one
// pixel at a time, a position counted in pixels and one test before every
// read of the codes. Nothing here is shared with the module's decoders but
// the cursor.
#include "support/rle_reference.h"

#include "support/row_results.h"

namespace {

// Pixel k of an encoded run with value byte v, or of an absolute run whose
// data starts at src.
uint8_t runPixel(bool nibbles, uint8_t v, uint32_t k)
{
    if (!nibbles) return v;
    return k % 2 == 0 ? uint8_t(v >> 4) : uint8_t(v & 0x0F);
}

uint8_t dataPixel(bool nibbles, const uint8_t* src, uint32_t k)
{
    if (!nibbles) return src[k];
    const uint8_t b = src[k / 2];
    return k % 2 == 0 ? uint8_t(b >> 4) : uint8_t(b & 0x0F);
}

int32_t decodeRow(bool nibbles, uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    const uint32_t capacity = cursor.capacity;
    if (capacity > RLE_CAPACITY_LIMIT) return ROW_MALFORMED;
    const uint32_t limit = cursor.fileWidth < capacity ? cursor.fileWidth : capacity;
    if (cursor.start > limit) return ROW_MALFORMED;
    uint32_t x = 0;
    while (x < cursor.start) out[x++] = 0;
    cursor.rowsDown = 0;
    uint32_t pos = 0;
    for (;;) {
        if (available - pos < 2) return ROW_INCOMPLETE;
        const uint8_t b0 = src[pos];
        const uint8_t b1 = src[pos + 1];
        pos += 2;
        if (b0 != 0) {
            // n v: n pixels of v (RLE4: its two nibbles by turns).
            if (b0 > capacity - x) return ROW_MALFORMED;
            for (uint32_t k = 0; k < b0; ++k) out[x++] = runPixel(nibbles, b1, k);
            continue;
        }
        if (b1 == 0) {
            // 00 00: end of line.
            cursor.reached = uint16_t(x);
            return int32_t(pos);
        }
        if (b1 == 1) {
            // 00 01: end of bitmap.
            cursor.reached = uint16_t(x);
            return ROW_END_OF_BITMAP;
        }
        if (b1 == 2) {
            // 00 02 dx dy: a delta, along the row (index 0 over the columns
            // passed) or down (the row ends).
            if (available - pos < 2) return ROW_INCOMPLETE;
            const uint32_t dx = src[pos];
            const uint32_t dy = src[pos + 1];
            pos += 2;
            if (x > limit || dx > limit - x) return ROW_MALFORMED;
            if (dy > 0) {
                cursor.reached = uint16_t(x);
                cursor.rowsDown = uint8_t(dy);
                cursor.nextColumn = uint16_t(x + dx);
                return int32_t(pos);
            }
            for (uint32_t k = 0; k < dx; ++k) out[x++] = 0;
            continue;
        }
        // 00 n data.. [pad]: n pixels from the data, padded to an even count.
        const uint32_t n = b1;
        if (n > capacity - x) return ROW_MALFORMED;
        const uint32_t dataBytes = nibbles ? (n + 1) / 2 : n;
        const uint32_t padded = dataBytes + dataBytes % 2;
        if (available - pos < padded) return ROW_INCOMPLETE;
        for (uint32_t k = 0; k < n; ++k) out[x++] = dataPixel(nibbles, src + pos, k);
        pos += padded;
    }
}

}  // namespace

int32_t decodeRle8Row(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    return decodeRow(false, out, src, available, cursor);
}

int32_t decodeRle4Row(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    return decodeRow(true, out, src, available, cursor);
}
