// rle_decoders.cpp - one row of BI_RLE8 or BI_RLE4 codes into one byte per
// pixel, and the spreading of packed 4-bit rows (unpackNibbles).
// The decoders read no byte at or beyond src + available and write at most
// width output bytes; they leave the refill and the placing of rows to the
// pixel reader. Malformed data (a run longer than the pixels still free, the
// delta escape) answers ERR_BAD_COMPRESSION; a row whose codes run past the
// bytes given answers RLE_ROW_INCOMPLETE, so the reader can refill and decode
// it again. When the code bytes already prove the row malformed, malformed wins.
#include "reader/rle_decoders.h"

#include "bmp.h"
#include "host/internal_codes.h"
#include "raster/row_primitives.h"

namespace {

constexpr uint8_t ESCAPE = 0x00;
constexpr uint8_t ESC_END_OF_LINE = 0x00;
constexpr uint8_t ESC_END_OF_BITMAP = 0x01;
constexpr uint8_t ESC_DELTA = 0x02;

// n output bytes alternating the high and the low nibble of value, high first.
void fillNibbles(uint8_t* out, uint8_t value, uint32_t n)
{
    const uint8_t high = uint8_t(value >> 4);
    const uint8_t low = uint8_t(value & 0x0F);
    if (high == low) {
        fillBytes(out, high, n);
        return;
    }
    uint32_t k = 0;
    for (; k + 1 < n; k += 2) {
        out[k] = high;
        out[k + 1] = low;
    }
    if (k < n) out[k] = high;
}

enum class Packing { Bytes, Nibbles };

// The shared row loop. pos never exceeds available; every read is preceded by
// the test that the bytes it needs lie below available.
template <Packing P>
int32_t decodeRow(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available)
{
    if (width < 0) return ERR_BAD_COMPRESSION;
    uint32_t free = uint32_t(width);   // pixels still free in the output row
    uint32_t written = 0;              // output bytes written so far
    uint32_t pos = 0;                  // bytes of codes consumed

    for (;;) {
        if (available - pos < 2) return RLE_ROW_INCOMPLETE;
        const uint8_t b0 = src[pos];
        const uint8_t b1 = src[pos + 1];
        pos += 2;

        if (b0 != ESCAPE) {
            // n v: an encoded run of n = b0 pixels of value v = b1.
            if (b0 > free) return ERR_BAD_COMPRESSION;
            if constexpr (P == Packing::Bytes) {
                fillBytes(out + written, b1, b0);
            } else {
                fillNibbles(out + written, b1, b0);
            }
            written += b0;
            free -= b0;
            continue;
        }

        switch (b1) {
        case ESC_END_OF_LINE:
            // 00 00: the row ends; the count includes these two bytes.
            return int32_t(pos);
        case ESC_END_OF_BITMAP:
            // 00 01: the picture ends with this row.
            return RLE_END_OF_BITMAP;
        case ESC_DELTA:
            // 00 02 dx dy: moving the position is not supported; dx, dy unread.
            return ERR_BAD_COMPRESSION;
        default: {
            // 00 n data.. [pad]: an absolute run of n = 3..255 pixels, its data
            // padded to an even byte count so the next code is 16-bit aligned.
            const uint32_t n = b1;
            if (n > free) return ERR_BAD_COMPRESSION;
            const uint32_t dataBytes = (P == Packing::Bytes) ? n : (n + 1) / 2;
            const uint32_t taken = dataBytes + (dataBytes & 1u);
            if (available - pos < taken) return RLE_ROW_INCOMPLETE;
            if constexpr (P == Packing::Bytes) {
                copyForward(out + written, src + pos, n);
            } else {
                unpackNibbles(out + written, src + pos, int16_t(n));
            }
            written += n;
            free -= n;
            pos += taken;
            break;
        }
        }
    }
}

}  // namespace

int32_t decodeRle8Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available)
{
    return decodeRow<Packing::Bytes>(out, src, width, available);
}

int32_t decodeRle4Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available)
{
    return decodeRow<Packing::Nibbles>(out, src, width, available);
}

void unpackNibbles(uint8_t* out, const uint8_t* src, int16_t count)
{
    if (count <= 0) return;
    const uint32_t n = uint32_t(count);
    const uint32_t pairs = n / 2;
    for (uint32_t k = 0; k < pairs; ++k) {
        out[2 * k] = uint8_t(src[k] >> 4);
        out[2 * k + 1] = uint8_t(src[k] & 0x0F);
    }
    if (n & 1u) out[n - 1] = uint8_t(src[pairs] >> 4);
}
