// SPDX-License-Identifier: MIT
// row_primitives.h - byte-wise row routines shared by reader, writer and fill.
// Bit rows are most significant bit first. Bit routines use only column mod 8;
// a count below 1 reads and writes nothing. Byte counts are 16-bit: a caller
// with a wider count narrows it where it calls.
#pragma once
#include <cstdint>
#include <cstring>

extern const uint8_t LEFT_MASKS[8];   // i high bits set: the bits before position i
extern const uint8_t RIGHT_MASKS[8];  // 7 - i low bits set: the bits after position i

// Writes count source bits into dst from bit position column mod 8; every
// other destination bit keeps its value. Touches dst bytes 0..(i+n-1)/8 and
// reads (n+7)/8 source bytes.
void mergeBitRow(uint8_t* dst, const uint8_t* src, uint16_t column, int16_t count);

// Copies count bits starting at bit position column mod 8 of src into dst
// from its bit 7; the bits after them in the last byte become 0. Writes
// exactly (n+7)/8 bytes, reads src bytes 0..(i+n-1)/8.
void extractBitRow(uint8_t* dst, const uint8_t* src, uint16_t column, int16_t count);

// Runs shorter than this are stored a word at a time in the caller's code;
// longer ones go to the C library, whose call and set-up cost more than a
// few stores (the RLE decoders' runs are mostly a few pixels long).
constexpr uint16_t SHORT_RUN_BYTES = 16;

// Sets count bytes of dst to the low byte of value; returns dst.
inline uint8_t* fillBytes(uint8_t* dst, uint32_t value, uint16_t count)
{
    const uint16_t n = count;
    if (n >= SHORT_RUN_BYTES) {
        std::memset(dst, uint8_t(value), n);
        return dst;
    }
    const uint8_t v = uint8_t(value);
    const uint32_t word = uint32_t(v) * 0x01010101u;
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) std::memcpy(dst + k, &word, 4);
    for (; k < n; ++k) dst[k] = v;
    return dst;
}

// Copies count bytes; returns dst. Front to back; safe for overlapping
// regions when dst is at or before src.
inline uint8_t* copyForward(uint8_t* dst, const uint8_t* src, uint16_t count)
{
    const uint16_t n = count;
    if (n >= SHORT_RUN_BYTES) {
        // An overlapping move: for dst at or before src it is the front-to-back
        // copy that the reader's read area relies on.
        std::memmove(dst, src, n);
        return dst;
    }
    // Each word is loaded whole before it is stored, and no store reaches a
    // source byte not yet loaded while dst is at or before src.
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        uint32_t word;
        std::memcpy(&word, src + k, 4);
        std::memcpy(dst + k, &word, 4);
    }
    for (; k < n; ++k) dst[k] = src[k];
    return dst;
}
