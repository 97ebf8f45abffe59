// SPDX-License-Identifier: MIT
// rle24_decoder.cpp - one row of 24-bit RLE codes into B, G, R triplets.
// The decoder reads no byte at or beyond src + available and stores no byte
// past 3 * capacity + RLE24_STORE_MARGIN; the refill and the placing of rows
// are the row loop's. Columns a delta passes over, within the row or from
// the row above, are 0, 0, 0: the file has no palette, so that is black.
// Malformed codes (a run longer than the pixels still free, a delta past the
// file's width) answer Malformed; codes that run past the bytes given answer
// Incomplete, so the row loop can refill and decode the row again (at the
// end of the data, the row is not stored). The escapes, the row's prologue
// and the delta are every RLE decoder's (decode/rle_rows.h).
#include "decode/rle24_decoder.h"

#include <cstdint>
#include <cstring>

#include "decode/rle_rows.h"
#include "format/le_fields.h"

namespace {

constexpr uint32_t PIXEL_BYTES = 3;
// n B G R: a count and one triplet.
constexpr uint32_t RUN_CODE_BYTES = 1 + PIXEL_BYTES;

// A run's four-pixel block: B G R B, G R B G, R B G R as three
// little-endian words.
struct RunBlock {
    uint32_t word[3];
};

// From the code n B G R as one little-endian word: the triplet is its top
// three bytes, and each word of the block that triplet shifted into place.
inline RunBlock runBlock(uint32_t code)
{
    const uint32_t bgr = code >> 8;
    return {{bgr | bgr << 24, bgr >> 8 | bgr << 16, bgr >> 16 | bgr << 8}};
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

// Sixteen bytes as one store at any alignment (GCC's vector type: one
// 16-byte store once inlined into the SSE2 decoder below).
typedef uint32_t Vector16 __attribute__((vector_size(16), aligned(1), may_alias));
// The same four words in a register.
typedef uint32_t Lanes __attribute__((vector_size(16)));

// n (1..255) pixels of the block's triplet in 48-byte turns of three
// 16-byte stores (16 pixels; the pattern repeats every 48 bytes, and a turn
// placed at any whole pixel starts with blue): the turn at 0 and the one
// ending on the run's last pixel, placed by value, cover runs of up to 32
// pixels with no branch on n; longer ones take the turns between through a
// loop. Only the first turn of a run under 16 pixels reaches past it, by at
// most 45 bytes.
constexpr uint32_t TURN_BYTES = 48;
static_assert(RLE24_STORE_MARGIN >= TURN_BYTES - PIXEL_BYTES, "a run's first turn ends at most 45 bytes past it");

// One turn at out: the three vectors of the pattern from a whole pixel on.
[[gnu::always_inline]] inline void storeTurn(uint8_t* out, Lanes first, Lanes second, Lanes third)
{
    *reinterpret_cast<Vector16*>(out) = first;
    *reinterpret_cast<Vector16*>(out + 16) = second;
    *reinterpret_cast<Vector16*>(out + 32) = third;
}

[[gnu::always_inline]] inline void storeRunTurns(uint8_t* out, const RunBlock& block, uint32_t n)
{
    // The three words in one register, each of a turn's vectors one shuffle.
    const Lanes words{block.word[0], block.word[1], block.word[2], 0};
    const Lanes first = __builtin_shufflevector(words, words, 0, 1, 2, 0);
    const Lanes second = __builtin_shufflevector(words, words, 1, 2, 0, 1);
    const Lanes third = __builtin_shufflevector(words, words, 2, 0, 1, 2);
    const uint32_t bytes = PIXEL_BYTES * n;
    const uint32_t last = bytes > TURN_BYTES ? bytes - TURN_BYTES : 0;  // a whole pixel: 3 (n - 16)
    storeTurn(out, first, second, third);
    if (last > TURN_BYTES) {
        for (uint32_t k = TURN_BYTES; k < last; k += TURN_BYTES) storeTurn(out + k, first, second, third);
    }
    storeTurn(out + last, first, second, third);
}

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

// Where one row's decoding stands.
struct Row24 {
    uint8_t* out;
    const uint8_t* src;
    uint32_t available;
    uint32_t widthLimit;  // no delta moves past this column
    uint32_t room;        // pixels still free in the output row
    uint32_t written;     // pixels written so far
    uint32_t pos;         // bytes of codes consumed
    RowResult end;        // once the row has ended
};

// Ends the row with a result: the decoding functions below answer true.
inline bool endWith(Row24& r, RowResult result)
{
    r.end = result;
    return true;
}

// 00 02 dx dy, its first two bytes taken: a move along the row, after which
// the row goes on (false), or its end.
bool takeDelta(Row24& r, RowCursor& cursor)
{
    if (r.available - r.pos < rle::DELTA_OFFSET_BYTES) return endWith(r, rowEnded(RowStatus::Incomplete));
    const uint32_t dx = r.src[r.pos];
    const uint32_t dy = r.src[r.pos + 1];
    r.pos += rle::DELTA_OFFSET_BYTES;
    uint8_t* at = r.out + PIXEL_BYTES * r.written;
    switch (rle::delta(at, PIXEL_BYTES, r.written, dx, dy, r.widthLimit, cursor)) {
    case rle::DeltaMove::Along:
        r.written += dx;
        r.room -= dx;
        return false;
    case rle::DeltaMove::EndsRow: return endWith(r, rowDone(r.pos));
    case rle::DeltaMove::Malformed: return endWith(r, rowEnded(RowStatus::Malformed));
    }
    return endWith(r, rowEnded(RowStatus::Malformed));
}

// 00 n B G R ... [pad], its first two bytes taken: an absolute run of
// n = 3..255 pixels, its triplets padded to an even byte count so the next
// code is 16-bit aligned. Its count is whole in its two bytes, so a run
// longer than the pixels still free is Malformed even when its triplets are
// cut short.
bool takeAbsolute(Row24& r, uint32_t n)
{
    if (n > r.room) return endWith(r, rowEnded(RowStatus::Malformed));
    const uint32_t dataBytes = PIXEL_BYTES * n;
    const uint32_t taken = dataBytes + (dataBytes & 1u);
    if (r.available - r.pos < taken) return endWith(r, rowEnded(RowStatus::Incomplete));
    copyTriplets(r.out + PIXEL_BYTES * r.written, r.src + r.pos, dataBytes);
    r.written += n;
    r.room -= n;
    r.pos += taken;
    return false;
}

// An escape (00 and its second byte): the row's end, the picture's end, a
// delta or an absolute run, after which the row goes on (false).
bool takeEscape(Row24& r, RowCursor& cursor)
{
    if (r.available - r.pos < 2) return endWith(r, rowEnded(RowStatus::Incomplete));
    const uint8_t second = r.src[r.pos + 1];
    r.pos += 2;
    switch (second) {
    case rle::END_OF_LINE:
    case rle::END_OF_BITMAP: return endWith(r, rle::endRow(second, r.written, r.pos, cursor));
    case rle::DELTA: return takeDelta(r, cursor);
    default: return takeAbsolute(r, second);
    }
}

// The row's codes, from the prologue every RLE row shares; encoded runs
// stored by storeRunBlocks or, in the SSE2 decoder, storeRunTurns. Always
// inlined, so that the SSE2 decoder's copy is compiled for SSE2.
template <bool TURNS>
[[gnu::always_inline]] inline RowResult decodeRow24(uint8_t* out, const uint8_t* src, uint32_t available,
                                                    RowCursor& cursor)
{
    const rle::Bounds bounds = rle::beginRow(out, PIXEL_BYTES, cursor);
    if (!bounds.fits) return rowEnded(RowStatus::Malformed);
    const uint32_t start = cursor.start;
    Row24 r{out, src, available, bounds.widthLimit, bounds.capacity - start, start, 0, rowEnded(RowStatus::Malformed)};
    for (;;) {
        if (r.available - r.pos < 1) return rowEnded(RowStatus::Incomplete);
        const uint8_t count = r.src[r.pos];
        if (count == rle::ESCAPE) {
            if (takeEscape(r, cursor)) return r.end;
            continue;
        }
        // n B G R: an encoded run of n = count pixels of one colour. One cut
        // short by the end of the bytes is the end of the data, whatever its
        // count, as a lone count byte is for RLE8.
        if (r.available - r.pos < RUN_CODE_BYTES) return rowEnded(RowStatus::Incomplete);
        if (count > r.room) return rowEnded(RowStatus::Malformed);
        const RunBlock block = runBlock(readLE32(r.src + r.pos));
        if constexpr (TURNS) storeRunTurns(r.out + PIXEL_BYTES * r.written, block, count);
        else storeRunBlocks(r.out + PIXEL_BYTES * r.written, block, count);
        r.pos += RUN_CODE_BYTES;
        r.written += count;
        r.room -= count;
    }
}

}  // namespace

RowResult decodeRle24RowPlain(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    return decodeRow24<false>(out, src, available, cursor);
}

// The stack realigned on entry, as for the RLE8 and RLE4 SSE2 decoders.
__attribute__((target("sse2"), force_align_arg_pointer)) RowResult
decodeRle24RowSse2(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    return decodeRow24<true>(out, src, available, cursor);
}
