// SPDX-License-Identifier: MIT
// rle_decoders_fuzzer.cpp - the row loop's decoders (decodeRle8RowPlain and
// decodeRle4RowPlain, their SSE2 twins where the processor has SSE2) and
// unpackNibblesPlain (and its twin) on arbitrary bytes. The reference
// decoders of tests/support are held to a plain pixel-at-a-time model of the
// codes, and the module's decoders to the reference.
// Input: the code bytes, then 3 option bytes at the end (from the last:
// routine, width low byte, width high byte: a signed 16-bit width, whose 16
// bits are the decoders' capacity, a negative one past their limit). The routine byte's value / 3
// also gives the row's start column (its low 3 bits) and how many pixels
// the file is narrower than the row (the rest), so a byte of 0..2 is a row
// from column 0 of a file as wide as the row. The codes end at a guard page,
// the module's output row of width + RLE_STORE_MARGIN bytes at another, and
// the reference's row is a heap block of exactly width bytes, so any read
// past the codes or store past the row (the margin, for the module) is
// caught; the model fixes the result and every output byte of a row that
// ends, and the module's pixels before the column it reached.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/cpu_features.h"
#include "decode/nibble_spreading.h"
#include "decode/rle4_decoder.h"
#include "decode/rle8_decoder.h"
#include "decode/rle_rows.h"
#include "fuzz/fuzz_support.h"
#include "support/guarded_buffer.h"
#include "support/rle_reference.h"
#include "support/row_results.h"

namespace {

constexpr size_t OPTION_BYTES = 3;
constexpr uint8_t UNTOUCHED = 0xA5;   // output bytes no code wrote keep this

struct ModelResult {
    int32_t code;            // bytes taken, ROW_END_OF_BITMAP, ROW_MALFORMED, ROW_INCOMPLETE
    std::vector<int> out;    // per output byte: the value written, or -1 for untouched
    int32_t reached = 0;     // the column the codes reached
    int32_t rowsDown = 0;    // a delta that ended the row: its dy
    int32_t nextColumn = 0;  // and the column it moved to
};

// One code at a time, one pixel at a time. Malformed data that the code bytes
// already show (a run longer than the free pixels) wins over a row that runs
// past the bytes given. A delta moves at most to the file's width.
ModelResult modelDecode(const uint8_t* src, size_t available, int32_t width, int32_t fileWidth, int32_t start,
                        bool nibbles)
{
    ModelResult r{ROW_MALFORMED, {}};
    if (width < 0) return r;
    r.out.assign(size_t(width), -1);
    const int32_t limit = fileWidth < width ? fileWidth : width;
    if (start > limit) return r;
    int32_t x = 0;
    while (x < start) r.out[size_t(x++)] = 0;
    size_t pos = 0;
    for (;;) {
        if (available < pos + 2) {
            r.code = ROW_INCOMPLETE;
            return r;
        }
        const uint8_t b0 = src[pos];
        const uint8_t b1 = src[pos + 1];
        pos += 2;
        if (b0 != 0) {
            if (b0 > width - x) {
                r.code = ROW_MALFORMED;
                return r;
            }
            for (int k = 0; k < b0; ++k) {
                r.out[size_t(x++)] = nibbles ? ((k % 2 == 0) ? (b1 >> 4) : (b1 & 15)) : b1;
            }
            continue;
        }
        if (b1 == 0) {
            r.code = int32_t(pos);
            r.reached = x;
            return r;
        }
        if (b1 == 1) {
            r.code = ROW_END_OF_BITMAP;
            r.reached = x;
            return r;
        }
        if (b1 == 2) {
            if (available < pos + 2) {
                r.code = ROW_INCOMPLETE;
                return r;
            }
            const int32_t dx = src[pos];
            const int32_t dy = src[pos + 1];
            pos += 2;
            if (x + dx > limit) {
                r.code = ROW_MALFORMED;
                return r;
            }
            if (dy > 0) {
                r.code = int32_t(pos);
                r.reached = x;
                r.rowsDown = dy;
                r.nextColumn = x + dx;
                return r;
            }
            for (int32_t k = 0; k < dx; ++k) r.out[size_t(x++)] = 0;
            continue;
        }
        const int n = b1;
        if (n > width - x) {
            r.code = ROW_MALFORMED;
            return r;
        }
        const size_t dataBytes = nibbles ? size_t(n + 1) / 2 : size_t(n);
        const size_t padded = dataBytes + (dataBytes % 2);
        if (available < pos + padded) {
            r.code = ROW_INCOMPLETE;
            return r;
        }
        for (int k = 0; k < n; ++k) {
            const uint8_t byte = src[pos + (nibbles ? size_t(k / 2) : size_t(k))];
            r.out[size_t(x++)] = nibbles ? ((k % 2 == 0) ? (byte >> 4) : (byte & 15)) : byte;
        }
        pos += padded;
    }
}

// The module's decoder over the same codes (their last byte before a guard
// page), its output row of width + RLE_STORE_MARGIN bytes before another:
// the reference's result and cursor, and its pixels before cursor.reached.
using ModuleDecoder = RowDecoder;

void checkModuleDecoder(ModuleDecoder decode, const char* name, const uint8_t* src, size_t size, int16_t width,
                        const RowCursor& input, int32_t referenceResult, const uint8_t* referenceOut,
                        const RowCursor& reference)
{
    const size_t outBytes = (width > 0 ? size_t(width) : 0) + RLE_STORE_MARGIN;
    GuardedBuffer out(outBytes, GuardSide::After, UNTOUCHED);
    RowCursor cursor = input;
    const int32_t have = rowCode(decode(out.data(), src, uint32_t(size), cursor));
    FUZZ_CHECK(have == referenceResult, "%s(width %d, %u bytes): have %s, the reference %s", name, int(width),
               unsigned(size), rowResultText(have).c_str(), rowResultText(referenceResult).c_str());
    FUZZ_CHECK(cursor.fileWidth == input.fileWidth && cursor.start == input.start, "%s changed an input", name);
    if (have < 0 && have != ROW_END_OF_BITMAP) return;   // the row is discarded
    FUZZ_CHECK(cursor.reached == reference.reached, "%s: reached column %d, the reference %d", name,
               int(cursor.reached), int(reference.reached));
    FUZZ_CHECK(cursor.rowsDown == reference.rowsDown, "%s: %d rows down, the reference %d", name,
               int(cursor.rowsDown), int(reference.rowsDown));
    if (reference.rowsDown != 0) {
        FUZZ_CHECK(cursor.nextColumn == reference.nextColumn, "%s: next column %d, the reference %d", name,
                   int(cursor.nextColumn), int(reference.nextColumn));
    }
    for (size_t i = 0; i < cursor.reached; ++i) {
        FUZZ_CHECK(out.data()[i] == referenceOut[i], "%s(width %d): output byte %u: have 0x%02X, the reference 0x%02X",
                   name, int(width), unsigned(i), out.data()[i], referenceOut[i]);
    }
}

void checkDecoder(const uint8_t* codes, size_t size, int16_t width, uint8_t shape, bool nibbles)
{
    const int32_t start = shape & 7;
    const int32_t narrower = shape >> 3;
    const int32_t fileWidth = width > narrower ? width - narrower : 0;
    const size_t outBytes = width > 0 ? size_t(width) : 0;
    // The codes end at a guard page; the reference's row is an exactly sized
    // heap block, so the sanitizer sees a one-byte overrun of it.
    GuardedBuffer src(size, GuardSide::After);
    if (size > 0) std::memcpy(src.data(), codes, size);
    uint8_t* out = static_cast<uint8_t*>(std::malloc(outBytes > 0 ? outBytes : 1));
    std::memset(out, UNTOUCHED, outBytes > 0 ? outBytes : 1);
    const uint8_t* first = src.data();

    RowCursor input;
    input.capacity = uint16_t(width);
    input.fileWidth = uint16_t(fileWidth);
    input.start = uint16_t(start);
    RowCursor cursor = input;
    const int32_t have = nibbles ? decodeRle4Row(out, first, uint32_t(size), cursor)
                                 : decodeRle8Row(out, first, uint32_t(size), cursor);
    const ModelResult want = modelDecode(first, size, width, fileWidth, start, nibbles);
    const char* name = nibbles ? "decodeRle4Row" : "decodeRle8Row";
    FUZZ_CHECK(have == want.code, "%s(width %d, %u bytes): have %s, want %s", name, int(width),
               unsigned(size), rowResultText(have).c_str(), rowResultText(want.code).c_str());
    // A row that ended (end of line or of bitmap) wrote exactly the model's
    // pixels; after malformed or incomplete data the row is discarded.
    if (have >= 0 || have == ROW_END_OF_BITMAP) {
        for (size_t i = 0; i < outBytes; ++i) {
            const int w = want.out[i] < 0 ? UNTOUCHED : want.out[i];
            FUZZ_CHECK(out[i] == w, "%s(width %d): output byte %u: have 0x%02X, want 0x%02X", name,
                       int(width), unsigned(i), out[i], unsigned(w));
        }
    }
    if (have >= 0 || have == ROW_END_OF_BITMAP) {
        FUZZ_CHECK(cursor.reached == want.reached, "%s: reached column %d, want %d", name, int(cursor.reached),
                   int(want.reached));
        FUZZ_CHECK(cursor.rowsDown == want.rowsDown, "%s: %d rows down, want %d", name, int(cursor.rowsDown),
                   int(want.rowsDown));
        if (want.rowsDown != 0) {
            FUZZ_CHECK(cursor.nextColumn == want.nextColumn, "%s: next column %d, want %d", name,
                       int(cursor.nextColumn), int(want.nextColumn));
        }
    }
    if (have >= 0) {
        FUZZ_CHECK(have >= 2 && size_t(have) <= size, "%s: %d bytes taken of %u", name, int(have),
                   unsigned(size));
    }
    if (nibbles) {
        checkModuleDecoder(decodeRle4RowPlain, "decodeRle4RowPlain", first, size, width, input, have, out, cursor);
        // The read's choice on processors with SSE2.
        if (processorFeatures().sse2) {
            checkModuleDecoder(decodeRle4RowSse2, "decodeRle4RowSse2", first, size, width, input, have, out, cursor);
        }
    } else {
        checkModuleDecoder(decodeRle8RowPlain, "decodeRle8RowPlain", first, size, width, input, have, out, cursor);
        if (processorFeatures().sse2) {
            checkModuleDecoder(decodeRle8RowSse2, "decodeRle8RowSse2", first, size, width, input, have, out, cursor);
        }
    }
    std::free(out);
}

void checkUnpack(const uint8_t* packed, size_t size, int16_t count)
{
    // The routine reads (count + 1) / 2 bytes: only counts the input covers.
    if (count > 0 && size_t(count + 1) / 2 > size) count = int16_t(size * 2);
    const size_t n = count > 0 ? size_t(count) : 0;
    const size_t srcBytes = (n + 1) / 2;
    uint8_t* src = static_cast<uint8_t*>(std::malloc(srcBytes > 0 ? srcBytes : 1));
    uint8_t* out = static_cast<uint8_t*>(std::malloc(n > 0 ? n : 1));
    if (srcBytes > 0) std::memcpy(src, packed, srcBytes);
    struct Way {
        const char* name;
        void (*unpack)(uint8_t*, const uint8_t*, int16_t);
    };
    const Way ways[] = {{"unpackNibblesPlain", unpackNibblesPlain}, {"unpackNibblesSse2", unpackNibblesSse2}};
    // The SSE2 way only where the processor has it, as the read chooses.
    for (const Way& way : ways) {
        if (way.unpack == unpackNibblesSse2 && !processorFeatures().sse2) continue;
        std::memset(out, UNTOUCHED, n > 0 ? n : 1);
        way.unpack(out, src, count);
        for (size_t k = 0; k < n; ++k) {
            const uint8_t want = (k % 2 == 0) ? uint8_t(src[k / 2] >> 4) : uint8_t(src[k / 2] & 15);
            FUZZ_CHECK(out[k] == want, "%s(count %d): byte %u: have 0x%02X, want 0x%02X", way.name, int(count),
                       unsigned(k), out[k], want);
        }
    }
    std::free(src);
    std::free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TailOptions opt(data, size, OPTION_BYTES);
    const uint8_t routine = opt.take();
    const int16_t width = int16_t(opt.take16());
    const uint8_t shape = uint8_t(routine / 3);
    switch (routine % 3) {
    case 0:
        checkDecoder(opt.body(), opt.bodySize(), width, shape, false);
        break;
    case 1:
        checkDecoder(opt.body(), opt.bodySize(), width, shape, true);
        break;
    default:
        checkUnpack(opt.body(), opt.bodySize(), width);
        break;
    }
    return 0;
}
