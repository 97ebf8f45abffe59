// SPDX-License-Identifier: MIT
// rle_decoders.cpp - one row of BI_RLE8 or BI_RLE4 codes into one byte per
// pixel for the row loop (also with SSE2 stores), and the spreading of
// packed 4-bit rows. The decoders read no byte at or beyond src + available;
// their stores reach at most 15 bytes past a run (63 for RLE8 with SSE2),
// into pixels that later codes write again or into the margin behind the row.
// Malformed data (a run longer than the pixels still free, a delta past the
// file's width) answers ERR_BAD_COMPRESSION; a row whose codes run past the
// bytes given answers RLE_ROW_INCOMPLETE, so the reader can refill and decode
// it again. When the code bytes already prove the row malformed, malformed wins.
#include "decode/rle_decoders.h"

#include <emmintrin.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "bmp.h"
#include "common/internal_codes.h"

namespace {

constexpr uint8_t ESCAPE = 0x00;
constexpr uint8_t ESC_END_OF_LINE = 0x00;
constexpr uint8_t ESC_END_OF_BITMAP = 0x01;
constexpr uint8_t ESC_DELTA = 0x02;

// The bytes one block store writes: four word stores.
constexpr uint32_t BLOCK = 16;
static_assert(RLE_STORE_MARGIN >= BLOCK - 1, "a run's blocks end at most 15 bytes past it");

// Two source bytes b0 b1 as their four pixels in one little-endian word:
// b0 >> 4, b0 & 15, b1 >> 4, b1 & 15.
inline uint32_t spreadPair(uint32_t two)
{
    const uint32_t lanes = (two & 0xFFu) | (two & 0xFF00u) << 8;  // b0, b1 in 16-bit lanes
    return ((lanes >> 4) & 0x000F000Fu) | ((lanes & 0x000F000Fu) << 8);
}

// Four source bytes as their eight pixels at out.
inline void spreadFour(uint8_t* out, const uint8_t* src)
{
    uint32_t four;
    memcpy(&four, src, 4);
    const uint32_t front = spreadPair(four & 0xFFFFu);
    const uint32_t back = spreadPair(four >> 16);
    memcpy(out, &front, 4);
    memcpy(out + 4, &back, 4);
}

// out[k] = nibble k of src for k < n, reading exactly (n + 1) / 2
// bytes and writing exactly n.
inline void spreadNibbles(uint8_t* out, const uint8_t* src, uint32_t n)
{
    const uint32_t pairs = n / 2;
    uint32_t k = 0;
    // Four source bytes a turn, loaded once, their eight pixels in two word
    // stores: no load after a store that might alias it.
    for (; k + 4 <= pairs; k += 4) spreadFour(out + 2 * k, src + k);
    for (; k < pairs; ++k) {
        const uint8_t b = src[k];
        out[2 * k] = uint8_t(b >> 4);
        out[2 * k + 1] = uint8_t(b & 0x0F);
    }
    if (n & 1u) out[n - 1] = uint8_t(src[pairs] >> 4);
}

// n (3..255) bytes of an absolute run from the codes into the row; the two
// never overlap. Reads exactly src[0..n-1] and writes exactly out[0..n-1],
// the last word again over bytes already copied.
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

// 16 bytes from src to out in four words; the two never overlap.
inline void copyBlock(uint8_t* out, const uint8_t* src)
{
    uint32_t w[4];
    memcpy(w, src, BLOCK);
    memcpy(out, w, BLOCK);
}

inline void storeBlock(uint8_t* out, uint32_t word)
{
    memcpy(out, &word, 4);
    memcpy(out + 4, &word, 4);
    memcpy(out + 8, &word, 4);
    memcpy(out + 12, &word, 4);
}

// The word of a two-pixel pattern one byte on (b, a, b, a from a, b, a, b): a
// rotation by 8 bits either way, in either byte order, since the pattern
// repeats every 16 bits.
inline uint32_t swapPairs(uint32_t word)
{
    return (word << 8) | (word >> 24);
}

enum class Packing { Bytes, Nibbles };

// The word an RLE4 run with value byte v repeats from its first pixel: the
// nibbles high, low, high, low. A table: one load in place of five
// operations on every code.
struct Rle4Words {
    uint32_t word[256];
};

constexpr Rle4Words makeRle4Words()
{
    Rle4Words t{};
    for (uint32_t v = 0; v < 256; ++v) t.word[v] = ((v >> 4) | (v & 0x0Fu) << 8) * 0x00010001u;
    return t;
}

constexpr Rle4Words RLE4_WORDS = makeRle4Words();

// The word an encoded run with value byte v repeats from its first pixel:
// v four times (RLE8), or RLE4_WORDS.
template <Packing P>
inline uint32_t runWord(uint32_t v)
{
    if constexpr (P == Packing::Bytes) {
        return v * 0x01010101u;
    } else {
        return RLE4_WORDS.word[v];  // v < 256: one byte of the codes
    }
}

// The block of an encoded run of n (1..255) pixels that ends on its last
// pixel, or its first block for n <= 16. At an odd offset an RLE4 pattern
// starts with its second pixel.
template <Packing P>
inline void storeLastBlock(uint8_t* out, uint32_t word, uint32_t n)
{
    const uint32_t last = n > BLOCK ? n - BLOCK : 0;
    uint32_t lastWord = word;
    if constexpr (P == Packing::Nibbles) lastWord = (last & 1u) != 0 ? swapPairs(word) : word;
    storeBlock(out + last, lastWord);
}

// Two ways to store an encoded run of n (1..255) pixels at out, its pattern
// word repeating from out[0]. Both write out[0..max(n, 16)); storeLongRun
// also writes blocks up to 15 bytes past a run of more than 32 pixels.
//
// storeShortRun: one block, then a branch on n past 16 pixels and a loop of
// blocks past 32. The fewest stores for a row of short runs. Returns whether
// the run was longer than 32 pixels.
template <Packing P>
inline bool storeShortRun(uint8_t* out, uint32_t word, uint32_t n)
{
    storeBlock(out, word);
    if (n <= BLOCK) return false;
    const bool long_ = n > 2 * BLOCK;
    if (long_) {
        for (uint32_t k = BLOCK; k + BLOCK < n; k += BLOCK) storeBlock(out + k, word);
    }
    storeLastBlock<P>(out, word, n);
    return long_;
}

// storeLongRun: the first block and the one ending on the last pixel (the
// same block for n <= 16) with no branch on n up to 32 pixels, their placing
// chosen by value; past 32 pixels the blocks between through one jump on
// n / 32 instead of a loop, whose end a predictor misses on every run of a
// length it cannot foresee.
template <Packing P>
inline void storeLongRun(uint8_t* out, uint32_t word, uint32_t n)
{
    if (n > 2 * BLOCK) {
        // n in (32k, 32k + 32] for k = 1..7: the blocks at 16 .. 32k, which
        // with the first cover out[0 .. 32k + 16), at most 15 bytes past n.
        switch ((n - 1) / (2 * BLOCK)) {
        case 7: storeBlock(out + 224, word), storeBlock(out + 208, word); [[fallthrough]];
        case 6: storeBlock(out + 192, word), storeBlock(out + 176, word); [[fallthrough]];
        case 5: storeBlock(out + 160, word), storeBlock(out + 144, word); [[fallthrough]];
        case 4: storeBlock(out + 128, word), storeBlock(out + 112, word); [[fallthrough]];
        case 3: storeBlock(out + 96, word), storeBlock(out + 80, word); [[fallthrough]];
        case 2: storeBlock(out + 64, word), storeBlock(out + 48, word); [[fallthrough]];
        default: storeBlock(out + 32, word), storeBlock(out + 16, word);
        }
    }
    storeBlock(out, word);
    storeLastBlock<P>(out, word, n);
}

// Sixteen bytes as one vector store, at any alignment. Built from GCC's
// vector type rather than <emmintrin.h>, whose functions cannot be inlined
// into a template that is not itself compiled for SSE2: the type is lowered
// to word stores in a function of the plain target, and is one 16-byte store
// once the store is inlined into the SSE2 decoders below.
typedef uint32_t Vector16 __attribute__((vector_size(16), aligned(1), may_alias));

[[gnu::always_inline]] inline void storeVector(uint8_t* out, uint32_t word)
{
    *reinterpret_cast<Vector16*>(out) = Vector16{word, word, word, word};
}

// An encoded run of n (1..255) pixels in 16-byte stores of its pattern word
// repeated (an RLE4 pattern starts with the run's first pixel at every even
// offset): four stores at 0, 16, 32 and 48 cover out[0..64), with no branch
// on n and nothing computed from it, for the 19 codes in 20 of a picture of
// flat areas and noise that are no longer; they reach up to 63 bytes past a
// short run, into pixels later codes write again or the margin behind the
// row. Past 64 pixels the blocks from 64 on through one jump on n / 32, and
// the block ending on the last pixel.
constexpr uint32_t WIDE_BLOCKS = 4;
static_assert(RLE_STORE_MARGIN >= WIDE_BLOCKS * BLOCK - 1, "a wide run's blocks end at most 63 bytes past it");

template <Packing P>
[[gnu::always_inline]] inline void storeWideRun(uint8_t* out, uint32_t word, uint32_t n)
{
    storeVector(out, word);
    storeVector(out + BLOCK, word);
    storeVector(out + 2 * BLOCK, word);
    storeVector(out + 3 * BLOCK, word);
    if (n <= WIDE_BLOCKS * BLOCK) return;
    // n in (32k, 32k + 32] for k = 2..7: the blocks at 64 .. 32k, which with
    // the first four cover out[0 .. 32k + 16), and the last, out[n - 16 .. n).
    switch ((n - 1) / (2 * BLOCK)) {
    case 7: storeVector(out + 224, word), storeVector(out + 208, word); [[fallthrough]];
    case 6: storeVector(out + 192, word), storeVector(out + 176, word); [[fallthrough]];
    case 5: storeVector(out + 160, word), storeVector(out + 144, word); [[fallthrough]];
    case 4: storeVector(out + 128, word), storeVector(out + 112, word); [[fallthrough]];
    case 3: storeVector(out + 96, word), storeVector(out + 80, word); [[fallthrough]];
    default: storeVector(out + 64, word);
    }
    // RLE4: a block at an even offset starts with the pattern's first pixel;
    // for an odd n this one ends a pixel past the run.
    storeVector(out + (P == Packing::Nibbles ? (n - BLOCK + 1) & ~1u : n - BLOCK), word);
}

// A row starts with storeShortRun and goes over to storeLongRun for the rest
// of the row once runs past 32 pixels number more than one in
// LONG_RUN_SHARE of its code bytes (about one code in 8): in flat areas
// broken by noise (the bench's pictures) 1 code in 7 (RLE8) to 1 in 5 (RLE4)
// is that long, and their lengths follow no order, so the loop and the
// branch at 16 pixels are missed more often than the stores they save are
// worth. A row of short runs stays with the fewer stores.
constexpr uint32_t LONG_RUN_SHARE = 16;

// An absolute run of n (3..255) pixels from its data bytes at src, which
// hold `readable` bytes from there (at least the run's data). Runs of up to
// 16 pixels with 16 data bytes readable (RLE8) or 8 (RLE4) are one block,
// reaching at most 13 bytes past the run; others are exact.
template <Packing P>
inline void storeAbsolute(uint8_t* out, const uint8_t* src, uint32_t n, uint32_t readable)
{
    if constexpr (P == Packing::Bytes) {
        if (n <= BLOCK && readable >= BLOCK) return copyBlock(out, src);
        copyRun(out, src, n);
    } else {
        if (n <= BLOCK && readable >= BLOCK / 2) {
            spreadFour(out, src);
            spreadFour(out + 8, src + 4);
            return;
        }
        spreadNibbles(out, src, n);
    }
}

// One row's decoding: where its pixels and codes begin and end, and how far
// the codes have come. o runs from out + start to at most rowEnd, p from src
// to at most srcEnd.
struct Row {
    uint8_t* out;
    uint8_t* rowEnd;
    const uint8_t* src;
    const uint8_t* srcEnd;
    uint32_t widthLimit;  // a delta moves no further (the file's width)
    uint8_t* o;
    const uint8_t* p;
};

// decodeCodes answers this when a row goes over to storeLongRun.
constexpr int32_t GO_ON_WITH_LONG_RUNS = INT32_MIN;
// escape answers this when the row goes on.
constexpr int32_t NEXT_CODE = INT32_MIN + 1;

// The escape 00 b1, its two bytes already taken: the row's end (its result),
// or a delta or an absolute run, after which the row goes on (NEXT_CODE).
template <Packing P>
inline int32_t escape(Row& r, uint32_t b1, RleCursor& cursor)
{
    const uint32_t written = uint32_t(r.o - r.out);
    switch (b1) {
    case ESC_END_OF_LINE:
        // 00 00: the row ends; the count includes these two bytes.
        cursor.reached = uint16_t(written);
        return int32_t(r.p - r.src);
    case ESC_END_OF_BITMAP:
        // 00 01: the picture ends with this row.
        cursor.reached = uint16_t(written);
        return RLE_END_OF_BITMAP;
    case ESC_DELTA: {
        // 00 02 dx dy: the next pixel is dx columns right, dy rows down.
        if (r.srcEnd - r.p < 2) return RLE_ROW_INCOMPLETE;
        const uint32_t dx = r.p[0];
        const uint32_t dy = r.p[1];
        r.p += 2;
        // Runs may have filled the row's rounded-up pixels past the width.
        if (written > r.widthLimit || dx > r.widthLimit - written) return ERR_BAD_COMPRESSION;
        if (dy > 0) {
            // The row ends here; its rest is the reader's to clear.
            cursor.reached = uint16_t(written);
            cursor.rowsDown = uint8_t(dy);
            cursor.nextColumn = uint16_t(written + dx);
            return int32_t(r.p - r.src);
        }
        // Along the row: the columns passed over are index 0.
        if (dx > 0) memset(r.o, 0, dx);
        r.o += dx;
        return NEXT_CODE;
    }
    default: {
        // 00 n data.. [pad]: an absolute run of n = 3..255 pixels, its data
        // padded to an even byte count so the next code is 16-bit aligned.
        const uint32_t n = b1;
        if (n > uint32_t(r.rowEnd - r.o)) return ERR_BAD_COMPRESSION;
        const uint32_t dataBytes = (P == Packing::Bytes) ? n : (n + 1) / 2;
        const uint32_t taken = dataBytes + (dataBytes & 1u);
        const uint32_t readable = uint32_t(r.srcEnd - r.p);
        if (readable < taken) return RLE_ROW_INCOMPLETE;
        storeAbsolute<P>(r.o, r.p, n, readable);
        r.o += n;
        r.p += taken;
        return NEXT_CODE;
    }
    }
}

// How decodeCodes stores encoded runs: storeShortRun, storeLongRun, or
// storeWideRun (only in a function compiled for SSE2).
enum class Runs { Short, Long, Wide };

// The row's codes from r.p on, one code a turn, every read preceded by the
// test that the bytes it needs lie below srcEnd and every run by the test
// that its pixels fit before rowEnd. Returns the row's result, or (Short
// only) GO_ON_WITH_LONG_RUNS with r at the next code. Always inlined, so
// that the SSE2 decoders' copies are compiled for SSE2.
template <Packing P, Runs R>
[[gnu::always_inline]] inline int32_t decodeCodes(Row& r, RleCursor& cursor)
{
    uint8_t* o = r.o;
    const uint8_t* p = r.p;
    uint32_t longRuns = 0;  // runs past 32 pixels that storeShortRun stored
    for (;;) {
        if (r.srcEnd - p < 2) return RLE_ROW_INCOMPLETE;
        const uint32_t b0 = p[0];
        const uint32_t b1 = p[1];
        p += 2;
        if (b0 != ESCAPE) {
            // n v: an encoded run of n = b0 pixels of value v = b1.
            if (b0 > uint32_t(r.rowEnd - o)) return ERR_BAD_COMPRESSION;
            const uint32_t word = runWord<P>(b1);
            if constexpr (R == Runs::Wide) {
                storeWideRun<P>(o, word, b0);
            } else if constexpr (R == Runs::Long) {
                storeLongRun<P>(o, word, b0);
            } else if (storeShortRun<P>(o, word, b0) && ++longRuns * LONG_RUN_SHARE > uint32_t(p - r.src)) {
                r.o = o + b0;
                r.p = p;
                return GO_ON_WITH_LONG_RUNS;
            }
            o += b0;
            continue;
        }
        r.o = o;
        r.p = p;
        const int32_t result = escape<P>(r, b1, cursor);
        if (result != NEXT_CODE) return result;
        o = r.o;
        p = r.p;
    }
}

// Each row starts with storeShortRun and goes over, once long runs are
// common, to storeWideRun (Wide, in a function compiled for SSE2) or to
// storeLongRun.
template <Packing P, bool Wide>
[[gnu::always_inline]] inline int32_t decodeRow(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available,
                                                RleCursor& cursor)
{
    if (width < 0) return ERR_BAD_COMPRESSION;
    // A delta may move as far as the file's width, never past the row.
    const uint32_t widthLimit = cursor.fileWidth < uint32_t(width) ? cursor.fileWidth : uint32_t(width);
    const uint32_t start = cursor.start;
    if (start > widthLimit) return ERR_BAD_COMPRESSION;
    // Columns a delta from the row above passed over are index 0.
    if (start > 0) memset(out, 0, start);
    cursor.rowsDown = 0;
    Row r{out, out + uint32_t(width), src, src + available, widthLimit, out + start, src};
    const int32_t result = decodeCodes<P, Runs::Short>(r, cursor);
    if (result != GO_ON_WITH_LONG_RUNS) return result;
    return decodeCodes < P, Wide ? Runs::Wide : Runs::Long > (r, cursor);
}

}  // namespace

int32_t decodeRle8RowWide(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    return decodeRow<Packing::Bytes, false>(out, src, width, available, cursor);
}

int32_t decodeRle4RowWide(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    return decodeRow<Packing::Nibbles, false>(out, src, width, available, cursor);
}

// The stack realigned on entry: the rest of the module needs no more than
// 4-byte alignment from its callers, and SSE2 spills may need 16.
__attribute__((target("sse2"), force_align_arg_pointer)) int32_t
decodeRle8RowSse2(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    return decodeRow<Packing::Bytes, true>(out, src, width, available, cursor);
}

__attribute__((target("sse2"), force_align_arg_pointer)) int32_t
decodeRle4RowSse2(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available, RleCursor& cursor)
{
    return decodeRow<Packing::Nibbles, true>(out, src, width, available, cursor);
}

void unpackNibbles(uint8_t* out, const uint8_t* src, int16_t count)
{
    if (count <= 0) return;
    spreadNibbles(out, src, uint32_t(count));
}

// Sixteen source bytes a turn: their high and low nibbles masked apart in two
// registers and interleaved back, high first, into 32 pixels; the pixels left
// by the word loop.
__attribute__((target("sse2"), force_align_arg_pointer)) void unpackNibblesSse2(uint8_t* out, const uint8_t* src,
                                                                                int16_t count)
{
    if (count <= 0) return;
    const uint32_t n = uint32_t(count);
    const uint32_t pairs = n / 2;
    const __m128i nibble = _mm_set1_epi8(0x0F);
    uint32_t k = 0;
    for (; k + 16 <= pairs; k += 16) {  // src[k .. k + 15], all below pairs
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
        const __m128i low = _mm_and_si128(bytes, nibble);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 16), _mm_unpackhi_epi8(high, low));
    }
    spreadNibbles(out + 2 * k, src + k, n - 2 * k);
}
