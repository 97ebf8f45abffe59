// SPDX-License-Identifier: MIT
// rle_decoders.cpp - one row of BI_RLE8 or BI_RLE4 codes into one byte per
// pixel, and the spreading of packed 4-bit rows (unpackNibbles).
// The decoders read no byte at or beyond src + available and write at most
// width output bytes; they leave the refill and the placing of rows to the
// pixel reader. A delta within the row writes index 0 over the columns it
// passes; one that moves down ends the row and tells the reader where the
// next codes start. Malformed data (a run longer than the pixels still free,
// a delta past the file's width) answers ERR_BAD_COMPRESSION; a row whose
// codes run past the bytes given answers RLE_ROW_INCOMPLETE, so the reader
// can refill and decode it again. When the code bytes already prove the row
// malformed, malformed wins.
#include "reader/rle_decoders.h"

#include <cstring>

#include "bmp.h"
#include "common/internal_codes.h"

namespace {

constexpr uint8_t ESCAPE = 0x00;
constexpr uint8_t ESC_END_OF_LINE = 0x00;
constexpr uint8_t ESC_END_OF_BITMAP = 0x01;
constexpr uint8_t ESC_DELTA = 0x02;

// Byte b as its two pixels, high nibble first: unpackNibbles takes one 16-bit
// load and store per source byte, an RLE4 run its pattern.
struct NibblePairs {
    uint8_t pair[256][2];
};

constexpr NibblePairs makeNibblePairs()
{
    NibblePairs t{};
    for (unsigned b = 0; b < 256; ++b) {
        t.pair[b][0] = uint8_t(b >> 4);
        t.pair[b][1] = uint8_t(b & 0x0F);
    }
    return t;
}

constexpr NibblePairs NIBBLE_PAIRS = makeNibblePairs();

// out[k] = nibble k of src for k < n (n >= 1): what unpackNibbles does, inline
// here so that an RLE4 absolute run pays no call.
// Two source bytes b0 b1 as their four pixels in one little-endian word:
// b0 >> 4, b0 & 15, b1 >> 4, b1 & 15.
inline uint32_t spreadPair(uint32_t two)
{
    const uint32_t lanes = (two & 0xFFu) | (two & 0xFF00u) << 8;  // b0, b1 in 16-bit lanes
    return ((lanes >> 4) & 0x000F000Fu) | ((lanes & 0x000F000Fu) << 8);
}

inline void spreadNibbles(uint8_t* out, const uint8_t* src, uint32_t n)
{
    const uint32_t pairs = n / 2;
    uint32_t k = 0;
    // Four source bytes a turn, loaded once, their eight pixels in two word
    // stores: no table, and no load after a store that might alias it.
    for (; k + 4 <= pairs; k += 4) {
        uint32_t four;
        memcpy(&four, src + k, 4);
        const uint32_t front = spreadPair(four & 0xFFFFu);
        const uint32_t back = spreadPair(four >> 16);
        memcpy(out + 2 * k, &front, 4);
        memcpy(out + 2 * k + 4, &back, 4);
    }
    for (; k < pairs; ++k) {
        // The byte is taken once; both of its pixels go out in one store.
        const uint8_t b = src[k];
        memcpy(out + 2 * k, NIBBLE_PAIRS.pair[b], 2);
    }
    if (n & 1u) out[n - 1] = uint8_t(src[pairs] >> 4);
}

// A code's run is at most 255 pixels (one count byte): short enough that word
// stores here beat the C library's fill and copy, inline or called, whose
// set-up costs more than the stores of a typical run of a few pixels.

// n (1..255) output bytes, first at even and second at odd offsets
// (an RLE8 run has its value at both, an RLE4 run its two nibbles). even and
// odd are those bytes as a word stored at an even or an odd offset. Writes
// exactly out[0..n-1]. Runs of 4 or more are words from the front and one
// word that ends on the run's last byte, over bytes already set to the same
// values; runs of 1 to 3 are three byte stores at 0, n / 2 and n - 1. The
// last word's phase is chosen by value, not by a branch: odd and even run
// lengths come in no order a predictor could learn.
inline void storeRun(uint8_t* out, uint8_t first, uint8_t second, uint32_t even, uint32_t odd, uint32_t n)
{
    if (n < 4) {
        out[0] = first;
        out[n / 2] = ((n / 2) & 1u) != 0 ? second : first;
        out[n - 1] = ((n - 1) & 1u) != 0 ? second : first;
        return;
    }
    for (uint32_t k = 0; k + 4 < n; k += 4) memcpy(out + k, &even, 4);
    const uint32_t last = (n & 1u) != 0 ? odd : even;
    memcpy(out + n - 4, &last, 4);
}

// n (1..255) pixels of a run as whole 16-byte blocks of the pattern word,
// which repeats every 4 bytes from the run's start: blocks up to the first
// multiple of 16 at or past n, so at most 15 bytes past the run's end.
inline void storeRunWide(uint8_t* out, uint32_t word, uint32_t n)
{
    memcpy(out, &word, 4);
    memcpy(out + 4, &word, 4);
    memcpy(out + 8, &word, 4);
    memcpy(out + 12, &word, 4);
    if (n <= 16) return;
    memcpy(out + 16, &word, 4);
    memcpy(out + 20, &word, 4);
    memcpy(out + 24, &word, 4);
    memcpy(out + 28, &word, 4);
    for (uint32_t k = 32; k < n; k += 16) {
        memcpy(out + k, &word, 4);
        memcpy(out + k + 4, &word, 4);
        memcpy(out + k + 8, &word, 4);
        memcpy(out + k + 12, &word, 4);
    }
}
static_assert(RLE_STORE_MARGIN >= 15, "a run's blocks end at most 15 bytes past it");

// The word of a two-pixel pattern one byte on (b, a, b, a from a, b, a, b): a
// rotation by 8 bits either way, in either byte order, since the pattern
// repeats every 16 bits.
inline uint32_t swapPairs(uint32_t word)
{
    return (word << 8) | (word >> 24);
}

// n (3..255) bytes of an absolute run from the codes into the row;
// the two never overlap. Reads exactly src[0..n-1] and writes exactly
// out[0..n-1], the last word again over bytes already copied.
inline void copyRun(uint8_t* out, const uint8_t* src, uint32_t n)
{
    uint32_t word;
    if (n < 4) {
        out[0] = src[0];
        out[1] = src[1];
        out[2] = src[2];
        return;
    }
    for (uint32_t k = 0; k + 4 < n; k += 4) {
        memcpy(&word, src + k, 4);
        memcpy(out + k, &word, 4);
    }
    memcpy(&word, src + n - 4, 4);
    memcpy(out + n - 4, &word, 4);
}

enum class Packing { Bytes, Nibbles };
// Exact: every store within the run's pixels. Wide: encoded runs as whole
// blocks, into a margin behind the row (decodeRle8RowWide).
enum class Stores { Exact, Wide };

// The shared row loop. pos never exceeds available; every read is preceded by
// the test that the bytes it needs lie below available.
template <Packing P, Stores S>
int32_t decodeRow(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    if (width < 0) return ERR_BAD_COMPRESSION;
    // A delta may move as far as the file's width, never past the row.
    const uint32_t widthLimit = cursor.fileWidth < uint32_t(width) ? cursor.fileWidth : uint32_t(width);
    const uint32_t start = cursor.start;
    if (start > widthLimit) return ERR_BAD_COMPRESSION;
    // Columns a delta from the row above passed over are index 0.
    if (start > 0) memset(out, 0, start);
    cursor.rowsDown = 0;
    uint32_t room = uint32_t(width) - start;  // pixels still free in the output row
    uint32_t written = start;                 // output bytes written so far
    uint32_t pos = 0;                         // bytes of codes consumed

    for (;;) {
        if (available - pos < 2) return RLE_ROW_INCOMPLETE;
        const uint8_t b0 = src[pos];
        const uint8_t b1 = src[pos + 1];
        pos += 2;

        if (b0 != ESCAPE) {
            // n v: an encoded run of n = b0 pixels of value v = b1.
            if (b0 > room) return ERR_BAD_COMPRESSION;
            if constexpr (S == Stores::Wide) {
                uint32_t word = uint32_t(b1) * 0x01010101u;
                if constexpr (P == Packing::Nibbles) {
                    uint16_t pair;
                    memcpy(&pair, NIBBLE_PAIRS.pair[b1], 2);
                    word = uint32_t(pair) * 0x00010001u;
                }
                storeRunWide(out + written, word, b0);
            } else if constexpr (P == Packing::Bytes) {
                const uint32_t word = uint32_t(b1) * 0x01010101u;
                storeRun(out + written, b1, b1, word, word, b0);
            } else {
                const uint8_t high = uint8_t(b1 >> 4);
                const uint8_t low = uint8_t(b1 & 0x0F);
                // The pair as it lies in memory, twice: high, low, high, low
                // in either byte order.
                uint16_t pair;
                memcpy(&pair, NIBBLE_PAIRS.pair[b1], 2);
                const uint32_t word = uint32_t(pair) * 0x00010001u;
                storeRun(out + written, high, low, word, swapPairs(word), b0);
            }
            written += b0;
            room -= b0;
            continue;
        }

        switch (b1) {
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
            // Runs may have filled the row's rounded-up pixels past the width.
            if (written > widthLimit || dx > widthLimit - written) return ERR_BAD_COMPRESSION;
            if (dy > 0) {
                // The row ends here; its rest is the reader's to clear.
                cursor.reached = uint16_t(written);
                cursor.rowsDown = uint8_t(dy);
                cursor.nextColumn = uint16_t(written + dx);
                return int32_t(pos);
            }
            // Along the row: the columns passed over are index 0.
            if (dx > 0) memset(out + written, 0, dx);
            written += dx;
            room -= dx;
            break;
        }
        default: {
            // 00 n data.. [pad]: an absolute run of n = 3..255 pixels, its data
            // padded to an even byte count so the next code is 16-bit aligned.
            const uint32_t n = b1;
            if (n > room) return ERR_BAD_COMPRESSION;
            const uint32_t dataBytes = (P == Packing::Bytes) ? n : (n + 1) / 2;
            const uint32_t taken = dataBytes + (dataBytes & 1u);
            if (available - pos < taken) return RLE_ROW_INCOMPLETE;
            if constexpr (P == Packing::Bytes) {
                copyRun(out + written, src + pos, n);
            } else {
                spreadNibbles(out + written, src + pos, n);
            }
            written += n;
            room -= n;
            pos += taken;
            break;
        }
        }
    }
}

}  // namespace

int32_t decodeRle8Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    return decodeRow<Packing::Bytes, Stores::Exact>(out, src, width, available, cursor);
}

int32_t decodeRle4Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    return decodeRow<Packing::Nibbles, Stores::Exact>(out, src, width, available, cursor);
}

int32_t decodeRle8RowWide(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    return decodeRow<Packing::Bytes, Stores::Wide>(out, src, width, available, cursor);
}

int32_t decodeRle4RowWide(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    return decodeRow<Packing::Nibbles, Stores::Wide>(out, src, width, available, cursor);
}

void unpackNibbles(uint8_t* out, const uint8_t* src, int16_t count)
{
    if (count <= 0) return;
    spreadNibbles(out, src, uint32_t(count));
}
