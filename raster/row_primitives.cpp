// SPDX-License-Identifier: MIT
// row_primitives.cpp - the byte-wise row routines under the reader, the
// decoders, the writer and the fill: merging and extracting runs of 1-bit
// pixels at any bit position, and the masks they use (the 16-bit byte fill
// and copy are inline in the header).
// They work in the caller's buffers and trust the caller's counts and
// addresses; each touches exactly the bytes its header names and no other.
// A bit count below 1 reads and writes nothing. They allocate nothing and
// report nothing.
#include "raster/row_primitives.h"

#include <cstring>

const uint8_t LEFT_MASKS[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
const uint8_t RIGHT_MASKS[8] = {0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00};

// Destination byte k (k >= 1) of a merge at bit offset i > 0 takes the low i
// bits of source byte k - 1 in its high end and the high 8 - i bits of source
// byte k in its low end. The run's last destination byte L may need no bits of
// source byte L; the source is then read no further than (n + 7) / 8 bytes.
void mergeBitRow(uint8_t* dst, const uint8_t* src, uint16_t column, int16_t count)
{
    if (count < 1) return;
    const unsigned i = column & 7u;
    const unsigned n = unsigned(count);
    const unsigned e = i + n - 1;  // last destination bit position written
    const unsigned last = e >> 3;  // index of the last destination byte
    const unsigned sourceBytes = (n + 7) >> 3;
    const uint8_t tailMask = RIGHT_MASKS[e & 7u];
    const uint8_t tail = uint8_t(dst[last] & tailMask);  // taken before any store

    if (i == 0) {
        // Byte-aligned run: whole bytes, then the masked last byte.
        std::memcpy(dst, src, last);
        dst[last] = uint8_t((src[last] & uint8_t(~tailMask)) | tail);
        return;
    }

    const unsigned up = 8 - i;
    if (last == 0) {
        uint8_t v = uint8_t((dst[0] & LEFT_MASKS[i]) | (src[0] >> i));
        dst[0] = uint8_t((v & uint8_t(~tailMask)) | tail);
        return;
    }
    dst[0] = uint8_t((dst[0] & LEFT_MASKS[i]) | (src[0] >> i));
    for (unsigned k = 1; k < last; ++k) {
        dst[k] = uint8_t((unsigned(src[k - 1]) << up) | (unsigned(src[k]) >> i));
    }
    unsigned v = unsigned(src[last - 1]) << up;
    if (last < sourceBytes) v |= unsigned(src[last]) >> i;
    dst[last] = uint8_t((uint8_t(v) & uint8_t(~tailMask)) | tail);
}

// Destination byte k takes source bits i .. i + 7 counted from source byte k:
// the low 8 - i bits of source byte k and the high i bits of source byte k + 1,
// the latter only while the run reaches into that byte.
void extractBitRow(uint8_t* dst, const uint8_t* src, uint16_t column, int16_t count)
{
    if (count < 1) return;
    const unsigned i = column & 7u;
    const unsigned n = unsigned(count);
    const unsigned lastSource = (i + n - 1) >> 3;  // index of the last source byte read
    const unsigned lastDest = (n - 1) >> 3;        // index of the last destination byte
    const uint8_t clearMask = uint8_t(~RIGHT_MASKS[(n - 1) & 7u]);

    if (i == 0) {
        std::memcpy(dst, src, lastDest);
        dst[lastDest] = uint8_t(src[lastDest] & clearMask);
        return;
    }

    const unsigned down = 8 - i;
    for (unsigned k = 0; k < lastDest; ++k) {
        dst[k] = uint8_t((unsigned(src[k]) << i) | (unsigned(src[k + 1]) >> down));
    }
    unsigned v = unsigned(src[lastDest]) << i;
    if (lastDest + 1 <= lastSource) v |= unsigned(src[lastDest + 1]) >> down;
    dst[lastDest] = uint8_t(uint8_t(v) & clearMask);
}
