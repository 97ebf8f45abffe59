// SPDX-License-Identifier: MIT
// rle24_decoder.cpp - one row of 24-bit RLE codes into B, G, R triplets.
// The decoder reads no byte at or beyond src + available and stores no byte
// past 3 * width + RLE24_STORE_MARGIN; the refill and the placing of rows
// are the row loop's. Columns a delta passes over, within the row or from
// the row above, are 0, 0, 0: the file has no palette, so that is black.
// Malformed codes (a run longer than the pixels still free, a delta past the
// file's width) answer ERR_BAD_COMPRESSION; codes that run past the bytes
// given answer RLE_ROW_INCOMPLETE, so the row loop can refill and decode the
// row again.
#include "reader/rle24_decoder.h"

#include <cstring>

#include "bmp.h"
#include "common/internal_codes.h"

namespace {

constexpr uint8_t ESCAPE = 0x00;
constexpr uint8_t ESC_END_OF_LINE = 0x00;
constexpr uint8_t ESC_END_OF_BITMAP = 0x01;
constexpr uint8_t ESC_DELTA = 0x02;
constexpr uint32_t PIXEL_BYTES = 3;
// n B G R: a count and one triplet.
constexpr uint32_t RUN_CODE_BYTES = 1 + PIXEL_BYTES;

// A run's four-pixel block: B G R B, G R B G, R B G R as three
// little-endian words.
struct RunBlock {
    uint32_t word[3];
};

inline RunBlock runBlock(uint8_t b, uint8_t g, uint8_t r)
{
    const uint32_t b32 = b, g32 = g, r32 = r;
    return {{b32 | g32 << 8 | r32 << 16 | b32 << 24, g32 | r32 << 8 | b32 << 16 | g32 << 24,
             r32 | b32 << 8 | g32 << 16 | r32 << 24}};
}

// n (1..255) pixels of the block's triplet as whole blocks of four pixels:
// at most three pixels, 9 bytes, past the run's end.
inline void storeRunBlocks(uint8_t* out, const RunBlock& block, uint32_t n)
{
    for (uint32_t k = 0; k < n; k += 4) {
        uint8_t* at = out + PIXEL_BYTES * k;
        memcpy(at, &block.word[0], 4);
        memcpy(at + 4, &block.word[1], 4);
        memcpy(at + 8, &block.word[2], 4);
    }
}
static_assert(RLE24_STORE_MARGIN >= 3 * PIXEL_BYTES, "a run's last block ends at most three pixels past it");

// bytes (9..765) of an absolute run from the codes into the row; the two
// never overlap. Reads exactly src[0..bytes-1] and writes exactly
// out[0..bytes-1], the last word again over bytes already copied.
inline void copyTriplets(uint8_t* out, const uint8_t* src, uint32_t bytes)
{
    uint32_t word;
    for (uint32_t k = 0; k + 4 < bytes; k += 4) {
        memcpy(&word, src + k, 4);
        memcpy(out + k, &word, 4);
    }
    memcpy(&word, src + bytes - 4, 4);
    memcpy(out + bytes - 4, &word, 4);
}

}  // namespace

int32_t decodeRle24Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    if (width < 0) return ERR_BAD_COMPRESSION;
    // A delta may move as far as the file's width, never past the row.
    const uint32_t widthLimit = cursor.fileWidth < uint32_t(width) ? cursor.fileWidth : uint32_t(width);
    const uint32_t start = cursor.start;
    if (start > widthLimit) return ERR_BAD_COMPRESSION;
    // Columns a delta from the row above passed over are black.
    if (start > 0) memset(out, 0, PIXEL_BYTES * start);
    cursor.rowsDown = 0;
    uint32_t room = uint32_t(width) - start;  // pixels still free in the output row
    uint32_t written = start;                 // pixels written so far
    uint32_t pos = 0;                         // bytes of codes consumed

    for (;;) {
        if (available - pos < 1) return RLE_ROW_INCOMPLETE;
        const uint8_t count = src[pos];

        if (count != ESCAPE) {
            // n B G R: an encoded run of n = count pixels of one colour.
            if (count > room) return ERR_BAD_COMPRESSION;
            if (available - pos < RUN_CODE_BYTES) return RLE_ROW_INCOMPLETE;
            const RunBlock block = runBlock(src[pos + 1], src[pos + 2], src[pos + 3]);
            storeRunBlocks(out + PIXEL_BYTES * written, block, count);
            pos += RUN_CODE_BYTES;
            written += count;
            room -= count;
            continue;
        }

        if (available - pos < 2) return RLE_ROW_INCOMPLETE;
        const uint8_t second = src[pos + 1];
        pos += 2;
        switch (second) {
        case ESC_END_OF_LINE:
            // 00 00: the row ends; the count includes these two bytes.
            cursor.reached = uint16_t(written);
            return int32_t(pos);
        case ESC_END_OF_BITMAP:
            // 00 01: the picture ends with this row.
            cursor.reached = uint16_t(written);
            return RLE_END_OF_BITMAP;
        case ESC_DELTA: {
            // 00 02 dx dy: the next pixel is dx columns right, dy rows down.
            if (available - pos < 2) return RLE_ROW_INCOMPLETE;
            const uint32_t dx = src[pos];
            const uint32_t dy = src[pos + 1];
            pos += 2;
            // Runs may have filled the row's pixels past the file's width.
            if (written > widthLimit || dx > widthLimit - written) return ERR_BAD_COMPRESSION;
            if (dy > 0) {
                // The row ends here; its rest is the caller's to clear.
                cursor.reached = uint16_t(written);
                cursor.rowsDown = uint8_t(dy);
                cursor.nextColumn = uint16_t(written + dx);
                return int32_t(pos);
            }
            // Along the row: the columns passed over are black.
            if (dx > 0) memset(out + PIXEL_BYTES * written, 0, PIXEL_BYTES * dx);
            written += dx;
            room -= dx;
            break;
        }
        default: {
            // 00 n B G R ... [pad]: an absolute run of n = 3..255 pixels, its
            // triplets padded to an even byte count so the next code is
            // 16-bit aligned.
            const uint32_t n = second;
            if (n > room) return ERR_BAD_COMPRESSION;
            const uint32_t dataBytes = PIXEL_BYTES * n;
            const uint32_t taken = dataBytes + (dataBytes & 1u);
            if (available - pos < taken) return RLE_ROW_INCOMPLETE;
            copyTriplets(out + PIXEL_BYTES * written, src + pos, dataBytes);
            written += n;
            room -= n;
            pos += taken;
            break;
        }
        }
    }
}
