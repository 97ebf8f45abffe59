// SPDX-License-Identifier: MIT
// rle_run_stores.h - how the RLE8 and RLE4 decoders store their runs into a
// row of one palette index a byte: encoded runs as whole blocks of their
// pattern word (16-byte vectors in the SSE2 decoders), absolute runs as word
// copies or spread nibbles. The stores may reach past a run, into pixels
// later codes write again or into the margin behind the row
// (RLE_STORE_MARGIN); that is what spares most runs a branch on their
// length. Only the RLE8 and RLE4 decoders include this.
#pragma once
#include <cstdint>
#include <cstring>

#include "decode/nibble_spreading.h"
#include "decode/rle_rows.h"

namespace rle {

// The bytes one block store writes: four word stores.
constexpr uint32_t BLOCK = 16;
static_assert(RLE_STORE_MARGIN >= BLOCK - 1, "a run's blocks end at most 15 bytes past it");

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

inline constexpr Rle4Words RLE4_WORDS = makeRle4Words();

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

// Sixteen bytes as one vector store, at any alignment. Built from GCC's
// vector type rather than <emmintrin.h>, whose functions cannot be inlined
// into a template that is not itself compiled for SSE2: the type is lowered
// to word stores in a function of the plain target, and is one 16-byte store
// once the store is inlined into the SSE2 decoders.
typedef uint32_t Vector16 __attribute__((vector_size(16), aligned(1), may_alias));

[[gnu::always_inline]] inline void storeVector(uint8_t* out, uint32_t word)
{
    *reinterpret_cast<Vector16*>(out) = Vector16{word, word, word, word};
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

// Two vectors, out[0 .. 32).
[[gnu::always_inline]] inline void storeVectorPair(uint8_t* out, uint32_t word)
{
    storeVector(out, word);
    storeVector(out + BLOCK, word);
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
    storeVectorPair(out, word);
    storeVectorPair(out + 2 * BLOCK, word);
    if (n <= WIDE_BLOCKS * BLOCK) return;
    // n in (32k, 32k + 32] for k = 2..7: the blocks at 64 .. 32k, in pairs
    // from 80 up, which with the first four cover out[0 .. 32k + 16), and
    // the last, out[n - 16 .. n).
    switch ((n - 1) / (2 * BLOCK)) {
    case 7: storeVectorPair(out + 208, word); [[fallthrough]];
    case 6: storeVectorPair(out + 176, word); [[fallthrough]];
    case 5: storeVectorPair(out + 144, word); [[fallthrough]];
    case 4: storeVectorPair(out + 112, word); [[fallthrough]];
    case 3: storeVectorPair(out + 80, word); [[fallthrough]];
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

}  // namespace rle
