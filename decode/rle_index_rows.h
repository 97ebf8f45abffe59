// SPDX-License-Identifier: MIT
// rle_index_rows.h - one row of RLE8 or RLE4 codes into one palette index a
// byte, as a template over the packing of the codes' pixels and over the way
// encoded runs are stored: rle8_decoder.cpp and rle4_decoder.cpp instantiate
// it for their plain and SSE2 twins, which differ only in storeWideRun.
// Every read of the codes is preceded by the test that the bytes it needs
// lie below the end of those given, every run by the test that its pixels
// fit the row; when a code's own bytes prove the row malformed, Malformed
// wins over Incomplete.
#pragma once
#include <cstdint>

#include "decode/rle_rows.h"
#include "decode/rle_run_stores.h"

namespace rle {

// One row's decoding: where its pixels and codes begin and end, how far the
// codes have come, and once it has ended, its result. o runs from out +
// start to at most rowEnd, p from src to at most srcEnd.
struct IndexRow {
    uint8_t* out;
    uint8_t* rowEnd;
    const uint8_t* src;
    const uint8_t* srcEnd;
    uint32_t widthLimit;  // a delta moves no further (the file's width)
    uint8_t* o;
    const uint8_t* p;
    RowResult end;
};

// Ends the row with a result: the decoding functions below answer true.
inline bool endWith(IndexRow& r, RowResult result)
{
    r.end = result;
    return true;
}

// 00 02 dx dy, its first two bytes taken: a move along the row, after which
// the row goes on (false), or its end.
inline bool escapeDelta(IndexRow& r, RowCursor& cursor)
{
    if (uint32_t(r.srcEnd - r.p) < DELTA_OFFSET_BYTES) return endWith(r, rowEnded(RowStatus::Incomplete));
    const uint32_t dx = r.p[0];
    const uint32_t dy = r.p[1];
    r.p += DELTA_OFFSET_BYTES;
    const uint32_t written = uint32_t(r.o - r.out);
    switch (delta(r.o, 1, written, dx, dy, r.widthLimit, cursor)) {
    case DeltaMove::Along: r.o += dx; return false;
    case DeltaMove::EndsRow: return endWith(r, rowDone(uint32_t(r.p - r.src)));
    case DeltaMove::Malformed: return endWith(r, rowEnded(RowStatus::Malformed));
    }
    return endWith(r, rowEnded(RowStatus::Malformed));
}

// 00 n data.. [pad], its first two bytes taken: an absolute run of n =
// 3..255 pixels, its data padded to an even byte count so that the next
// code is 16-bit aligned. The row goes on (false) or ends.
template <Packing P>
[[gnu::always_inline]] inline bool escapeAbsolute(IndexRow& r, uint32_t n)
{
    if (n > uint32_t(r.rowEnd - r.o)) return endWith(r, rowEnded(RowStatus::Malformed));
    const uint32_t dataBytes = (P == Packing::Bytes) ? n : (n + 1) / 2;
    const uint32_t taken = dataBytes + (dataBytes & 1u);
    const uint32_t readable = uint32_t(r.srcEnd - r.p);
    if (readable < taken) return endWith(r, rowEnded(RowStatus::Incomplete));
    storeAbsolute<P>(r.o, r.p, n, readable);
    r.o += n;
    r.p += taken;
    return false;
}

// The escape 00 b1, its two bytes taken: the row's end, or a delta or an
// absolute run, after which the row goes on (false).
template <Packing P>
[[gnu::always_inline]] inline bool escape(IndexRow& r, uint32_t b1, RowCursor& cursor)
{
    switch (b1) {
    case END_OF_LINE:
    case END_OF_BITMAP: return endWith(r, endRow(b1, uint32_t(r.o - r.out), uint32_t(r.p - r.src), cursor));
    case DELTA: return escapeDelta(r, cursor);
    default: return escapeAbsolute<P>(r, b1);
    }
}

// How decodeCodes stores encoded runs: storeShortRun, storeLongRun, or
// storeWideRun (only in a function compiled for SSE2).
enum class Runs { Short, Long, Wide };

// The row's codes from r.p on, one code a turn. Returns true once the row
// has ended (r.end), or (Short only) false with r at the next code, where
// the row goes over to long runs. Always inlined, so that the SSE2 twins'
// copies are compiled for SSE2.
template <Packing P, Runs R>
[[gnu::always_inline]] inline bool decodeCodes(IndexRow& r, RowCursor& cursor)
{
    uint8_t* o = r.o;
    const uint8_t* p = r.p;
    uint32_t longRuns = 0;  // runs past 32 pixels that storeShortRun stored
    for (;;) {
        if (r.srcEnd - p < 2) return endWith(r, rowEnded(RowStatus::Incomplete));
        const uint32_t b0 = p[0];
        const uint32_t b1 = p[1];
        p += 2;
        if (b0 != ESCAPE) {
            // n v: an encoded run of n = b0 pixels of value v = b1.
            if (b0 > uint32_t(r.rowEnd - o)) return endWith(r, rowEnded(RowStatus::Malformed));
            const uint32_t word = runWord<P>(b1);
            if constexpr (R == Runs::Wide) {
                storeWideRun<P>(o, word, b0);
            } else if constexpr (R == Runs::Long) {
                storeLongRun<P>(o, word, b0);
            } else if (storeShortRun<P>(o, word, b0) && ++longRuns * LONG_RUN_SHARE > uint32_t(p - r.src)) {
                r.o = o + b0;
                r.p = p;
                return false;
            }
            o += b0;
            continue;
        }
        r.o = o;
        r.p = p;
        if (escape<P>(r, b1, cursor)) return true;
        o = r.o;
        p = r.p;
    }
}

// One row, from the prologue every RLE row shares: it starts with
// storeShortRun and goes over, once long runs are common, to storeWideRun
// (Wide, in a function compiled for SSE2) or to storeLongRun.
template <Packing P, bool Wide>
[[gnu::always_inline]] inline RowResult decodeIndexRow(uint8_t* out, const uint8_t* src, uint32_t available,
                                                       RowCursor& cursor)
{
    const Bounds bounds = beginRow(out, 1, cursor);
    if (!bounds.fits) return rowEnded(RowStatus::Malformed);
    IndexRow r{};
    r.out = out;
    r.rowEnd = out + bounds.capacity;
    r.src = src;
    r.srcEnd = src + available;
    r.widthLimit = bounds.widthLimit;
    r.o = out + cursor.start;
    r.p = src;
    if (decodeCodes<P, Runs::Short>(r, cursor)) return r.end;
    decodeCodes<P, Wide ? Runs::Wide : Runs::Long>(r, cursor);
    return r.end;
}

}  // namespace rle
