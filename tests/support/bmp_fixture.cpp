// SPDX-License-Identifier: MIT
// bmp_fixture.cpp - the test BMP writer: files assembled byte by byte,
// little-endian, at the offsets bmp_fixture.h names; pictures from a small
// xorshift generator, so every run builds the same bytes; row packing for
// 1, 2, 4, 8, 16, 24, 32 and 64 bits; RLE8/RLE4/RLE24 encoders that never let
// a row run past the picture's width; and a T.4 1-D bit writer with the code
// tables written out as bit strings. It checks nothing a test may want to get
// wrong on purpose: any header size, palette length or offset is written as
// asked.
#include "support/bmp_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bmp.h"

namespace fixture {

namespace {

using bmpfile::CORE_HEADER_BYTES;
using bmpfile::CORE_HEADER_MAX;
using bmpfile::FILE_HEADER_BYTES;
using bmpfile::INFO_HEADER_BYTES;
using bmpfile::MASKS_AT;
// A literal or repeat count is one byte in both RLE forms.
constexpr int32_t MAX_RLE_COUNT = 255;
// The shortest absolute run: 00 01 and 00 02 are escapes of their own.
constexpr int32_t MIN_ABSOLUTE = 3;

// Pseudo-random source whose whole state is one 32-bit word, so equal seeds replay equal
// sequences. The state must never become zero: the shifts and xors turn zero into zero, and the
// generator would stay there.
class XorShift {
public:
    // The multiplier is odd, so different seeds always give different states before the zero
    // check. Exactly one seed lands on zero, and it starts from 1 instead.
    explicit XorShift(uint32_t seed) : s_(seed * 2654435761u + 0x6D2B79F5u) { if (s_ == 0) s_ = 1; }
    uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }

private:
    uint32_t s_;
};

// Largest value a pixel of this depth can hold, also used as a mask: 4 bits give 15. Depths of 32
// and more are answered separately because shifting a 32-bit 1 by 32 is undefined.
uint32_t maxValue(uint16_t bitCount) { return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1u; }

// Negative sizes become 0, giving an empty picture instead of a huge size_t product. Pixels lie
// row after row from the top, which pictureRow relies on.
Picture blankPicture(int32_t width, int32_t height)
{
    Picture p;
    p.width = width < 0 ? 0 : width;
    p.height = height < 0 ? 0 : height;
    p.px.assign(size_t(p.width) * size_t(p.height), 0);
    return p;
}

void push16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void push32(Bytes& b, uint32_t v)
{
    push16(b, uint16_t(v));
    push16(b, uint16_t(v >> 16));
}

// Pixels of one row, the picture's row y, as a plain vector.
std::vector<uint32_t> pictureRow(const Picture& pic, int32_t y)
{
    // The product is formed in size_t so that a large picture does not overflow int32_t. y must be
    // a valid row; nothing here checks it.
    const auto first = pic.px.begin() + std::ptrdiff_t(size_t(y) * size_t(pic.width));
    return std::vector<uint32_t>(first, first + pic.width);
}

// Pixels from column i on that repeat row[i], at most a run code's count.
int32_t sameValueRun(const std::vector<uint32_t>& row, int32_t i)
{
    const int32_t w = int32_t(row.size());
    // Counting starts at 1, so the encoders always move forward. The cap keeps the count in one
    // byte: 300 equal pixels come out as a run of 255 and then one of 45.
    int32_t r = 1;
    while (i + r < w && r < MAX_RLE_COUNT && row[size_t(i + r)] == row[size_t(i)]) ++r;
    return r;
}

// Default handler. It aborts, so under it no caller of misuse() goes on with a fallback value.
void reportOnStderr(const char* message)
{
    std::fprintf(stderr, "fixture writer misused: %s\n", message);
    std::abort();
}

// One handler for the whole process, swapped by setMisuseReport. If a replacement returns, the
// function that called misuse() carries on with its fallback: 0, an empty string or empty bytes.
MisuseReport misuseReport = reportOnStderr;

// snprintf cuts the message to the buffer and always terminates it, so a long text is shortened
// and cannot overrun.
void misuse(const char* what, size_t at, size_t size)
{
    char message[96];
    std::snprintf(message, sizeof message, "%s at %zu of a %zu-byte buffer", what, at, size);
    misuseReport(message);
}

// Writes 00 00 after a row, or 00 01 after the last one if asked. The bitmap escape replaces the
// final end-of-line; it does not follow it.
void endRow(Bytes& out, bool lastRow, bool endWithBitmapEscape)
{
    out.push_back(0);
    out.push_back(lastRow && endWithBitmapEscape ? 1 : 0);
}

}  // namespace

// Rows take turns by y % 3 so that one picture exercises every kind of code. At 8 bits the ramp is
// 5x + seed modulo 256, so x = 3 with seed 3 gives 18. The stripes hold each value for two pixels,
// a repeat too short for an RLE8 run but long enough for an RLE24 one. The generator advances only
// on noise rows.
Picture patternPicture(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed)
{
    Picture p = blankPicture(width, height);
    XorShift rng(seed);
    const uint32_t mask = maxValue(bitCount);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t v = 0;
            switch (y % 3) {
            case 0: v = uint32_t(x) * 0x010305u + seed; break;              // ramp
            case 1: v = uint32_t(x / 2 + y) * 0x1F1F1Fu; break;             // stripes
            default: v = rng.next(); break;                                  // noise
            }
            p.at(x, y) = v & mask;
        }
    }
    return p;
}

// Flat background, a gradient band and a box, with sparse noise over all of them. For 21 by 9 the
// integer divisions put the band on row 3 alone and the box on rows 4 to 6, columns 5 to 14.
Picture realisticPicture(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed)
{
    Picture p = blankPicture(width, height);
    XorShift rng(seed);
    const uint32_t mask = maxValue(bitCount);
    // Below 24 bits both colours follow from the seed and are masked to the depth: 4 bits with
    // seed 4 give background 9 and box 31 & 15 = 15.
    const uint32_t background = (bitCount == 24 ? 0x336699u : 0x5u + seed) & mask;
    const uint32_t box = (bitCount == 24 ? 0xE0C010u : 0x3u + seed * 7u) & mask;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t v = background;
            if (y >= p.height / 3 && y < p.height / 2) {
                // a horizontal gradient band across the whole width
                const uint64_t level = uint64_t(x) * 256u / uint64_t(p.width);
                // level runs from 0 to at most 255 and is scaled to the depth: at 4 bits and width
                // 21, x = 20 gives level 243 and value 15. The mask is widened before adding 1
                // because a 32-bit mask would wrap to 0.
                v = bitCount == 24 ? uint32_t(level * 0x010101u) : uint32_t(level * (uint64_t(mask) + 1) / 256u);
            } else if (x >= p.width / 4 && x < p.width * 3 / 4 && y >= p.height / 2 && y < p.height * 7 / 8) {
                v = box;
            }
            // One draw per pixel decides, and about one pixel in 32 draws again for its value.
            // Changing the number or order of draws changes every later pixel for the same seed.
            if ((rng.next() & 31u) == 0) v = rng.next();   // a little noise
            p.at(x, y) = v & mask;
        }
    }
    return p;
}

std::vector<Colour> greyPalette(uint32_t count)
{
    std::vector<Colour> out;
    for (uint32_t k = 0; k < count; ++k) {
        // Spreads the greys evenly from 0 to 255: 16 entries step by 17. A single entry is handled
        // apart, since count - 1 would divide by zero.
        const uint8_t g = count == 1 ? uint8_t(0) : uint8_t(uint64_t(k) * 255u / (count - 1));
        out.push_back(Colour{g, g, g, 0});
    }
    return out;
}

// Bytes of one row rounded up to a multiple of four: 21 pixels of 4 bits are 84 bits, (84 + 31) /
// 32 = 3 words, so 12 bytes. The sum is done in 64 bits so that wide rows do not overflow before
// the division.
uint32_t rowBytesFor(int32_t width, uint16_t bitCount)
{
    const uint64_t w = width < 0 ? 0 : uint64_t(width);
    return uint32_t((w * bitCount + 31) / 32 * 4);
}

Bytes packRows(const Picture& pic, uint16_t bitCount, bool topDown)
{
    const size_t stride = rowBytesFor(pic.width, bitCount);
    // The zero fill matters twice: it supplies the row padding, and the sub-byte branch ORs pixels
    // into bytes it expects to be clear.
    Bytes out(stride * size_t(pic.height), 0);
    for (int32_t r = 0; r < pic.height; ++r) {
        // A bottom-up file stores the picture's last row first, so stored row r is picture row
        // height - 1 - r.
        const int32_t y = topDown ? r : pic.height - 1 - r;
        uint8_t* row = out.data() + size_t(r) * stride;
        for (int32_t x = 0; x < pic.width; ++x) {
            const uint32_t v = pic.at(x, y);
            if (bitCount < 8) {
                // most significant bits first: pixel 0 of 1-bit rows is bit 7
                const size_t bit = size_t(x) * bitCount;
                // Depths of 1, 2 and 4 divide 8, so no pixel straddles two bytes. For 1-bit pixel
                // 10, bit is 10 and the shift 8 - 1 - 2 = 5, which puts it in bit 5 of byte 1.
                const unsigned shift = unsigned(8 - bitCount - bit % 8);
                row[bit / 8] = uint8_t(row[bit / 8] | (v & maxValue(bitCount)) << shift);
            } else {
                // little-endian: 24 bits 0xRRGGBB go out as B, G, R
                const size_t bytes = bitCount / 8u;
                for (size_t k = 0; k < bytes; ++k) row[size_t(x) * bytes + k] = uint8_t(v >> (8 * k));
            }
        }
    }
    return out;
}

// ---- RleStream ------------------------------------------------------------

RleStream& RleStream::run(uint8_t count, uint8_t value)
{
    bytes_.push_back(count);
    bytes_.push_back(value);
    return *this;
}

// With pixels left at 0 the count comes from the data: three bytes of nibbles give 6 pixels and
// one padding byte. A nonzero pixels is written as given, which allows an odd nibble count or one
// that disagrees with the data. A derived count has to fit in one byte.
RleStream& RleStream::absolute(const std::vector<uint8_t>& data, uint8_t pixels, bool nibbles)
{
    const uint8_t n = pixels != 0 ? pixels : uint8_t(nibbles ? data.size() * 2 : data.size());
    bytes_.push_back(0);
    bytes_.push_back(n);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) bytes_.push_back(0);   // absolute runs end on a word boundary
    return *this;
}

RleStream& RleStream::endOfLine() { return raw({0, 0}); }
RleStream& RleStream::endOfBitmap() { return raw({0, 1}); }
RleStream& RleStream::delta(uint8_t dx, uint8_t dy) { return raw({0, 2, dx, dy}); }

// Appends bytes unchanged and unchecked, so a test can also spell out malformed sequences. The
// three escapes above go through it.
RleStream& RleStream::raw(const std::vector<uint8_t>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// ---- encoders -------------------------------------------------------------

Bytes encodeRle8(const Picture& pic, bool endWithBitmapEscape)
{
    // Each row is encoded on its own, bottom row first, so no run or literal crosses a row end.
    // The row 5 5 5 1 2 3 becomes 03 05, then 00 03 01 02 03 with a 00 pad, then its end escape.
    Bytes out;
    for (int32_t y = pic.height - 1; y >= 0; --y) {
        const std::vector<uint32_t> row = pictureRow(pic, y);
        const int32_t w = pic.width;
        auto runAt = [&](int32_t i) { return sameValueRun(row, i); };
        int32_t i = 0;
        while (i < w) {
            const int32_t r = runAt(i);
            if (r >= MIN_ABSOLUTE) {
                out.push_back(uint8_t(r));
                out.push_back(uint8_t(row[size_t(i)]));
                i += r;
                continue;
            }
            // literal stretch: up to the next repeat of three or more
            int32_t j = i;
            while (j < w && j - i < MAX_RLE_COUNT && runAt(j) < MIN_ABSOLUTE) ++j;
            const int32_t n = j - i;
            // One or two literals cannot be written as an absolute run, because those counts mean
            // other escapes; they go out as repeat codes below.
            if (n >= MIN_ABSOLUTE) {
                out.push_back(0);
                out.push_back(uint8_t(n));
                for (int32_t k = i; k < j; ++k) out.push_back(uint8_t(row[size_t(k)]));
                if (n % 2 != 0) out.push_back(0);
                i = j;
            } else {
                // r is 1 or 2 here, longer repeats having been taken above. The row 7 8 becomes 01
                // 07 01 08, while 7 7 becomes 02 07.
                out.push_back(uint8_t(r));
                out.push_back(uint8_t(row[size_t(i)]));
                i += r;
            }
        }
        endRow(out, y == 0, endWithBitmapEscape);
    }
    return out;
}

Bytes encodeRle4(const Picture& pic, bool endWithBitmapEscape)
{
    // Repeat codes paint two alternating nibbles, so a "run" here is the
    // longest stretch of the pattern a b a b ... starting at a pixel.
    constexpr int32_t MIN_NIBBLE_RUN = 4;
    Bytes out;
    for (int32_t y = pic.height - 1; y >= 0; --y) {
        const std::vector<uint32_t> row = pictureRow(pic, y);
        const int32_t w = pic.width;
        auto nib = [&](int32_t i) { return uint8_t(row[size_t(i)] & 0x0Fu); };
        // Compares each pixel with the one of the same parity at the start, so 1 2 1 2 1 3 gives
        // 5. Any two neighbours count as a run of 2, and the result is 1 only at the last pixel of
        // the row.
        auto runAt = [&](int32_t i) {
            int32_t r = 1;
            while (i + r < w && r < MAX_RLE_COUNT && nib(i + r) == nib(i + (r % 2))) ++r;
            return r;
        };
        auto emitRun = [&](int32_t i, int32_t r) {
            out.push_back(uint8_t(r));
            // The high nibble is painted first. A run of 1 is the row's last pixel, where nib(i +
            // 1) would read past the end, so its own value fills both halves.
            out.push_back(uint8_t(nib(i) << 4 | (r > 1 ? nib(i + 1) : nib(i))));
        };
        int32_t i = 0;
        while (i < w) {
            const int32_t r = runAt(i);
            if (r >= MIN_NIBBLE_RUN) {
                emitRun(i, r);
                i += r;
                continue;
            }
            int32_t j = i;
            while (j < w && j - i < MAX_RLE_COUNT && runAt(j) < MIN_NIBBLE_RUN) ++j;
            const int32_t n = j - i;
            if (n >= MIN_ABSOLUTE) {
                out.push_back(0);
                out.push_back(uint8_t(n));
                // Two pixels share a byte, rounded up: 5 pixels take 3 data bytes, and the padding
                // below is decided by that byte count, not by the pixel count.
                const int32_t dataBytes = (n + 1) / 2;
                for (int32_t k = 0; k < dataBytes; ++k) {
                    const uint8_t hi = nib(i + 2 * k);
                    // An odd count leaves the last low nibble unused; it is set to 0 without
                    // reading beyond the stretch. The row 1 2 3 gives 00 03 12 30.
                    const uint8_t lo = 2 * k + 1 < n ? nib(i + 2 * k + 1) : uint8_t(0);
                    out.push_back(uint8_t(hi << 4 | lo));
                }
                if (dataBytes % 2 != 0) out.push_back(0);
                i = j;
            } else {
                // r can be larger than n and take the first pixel of the next run. In 1 2 1 3 1 3
                // 1 the stretch is 2 pixels but r is 3, giving 03 12 and then 04 31. This stays
                // correct because i advances by r, not by n.
                emitRun(i, r);
                i += r;
            }
        }
        endRow(out, y == 0, endWithBitmapEscape);
    }
    return out;
}

// ---- 24-bit RLE -------------------------------------------------------------

namespace {

// Writes blue, green, red from 0xRRGGBB and drops the top byte, the same order packRows gives
// 24-bit pixels.
void pushTriplet(Bytes& b, uint32_t rgb)
{
    b.push_back(uint8_t(rgb));
    b.push_back(uint8_t(rgb >> 8));
    b.push_back(uint8_t(rgb >> 16));
}

}  // namespace

RleStream& RleStream::run24(uint8_t count, uint32_t rgb)
{
    bytes_.push_back(count);
    pushTriplet(bytes_, rgb);
    return *this;
}

RleStream& RleStream::absolute24(const std::vector<uint32_t>& rgbs, uint8_t pixels)
{
    bytes_.push_back(0);
    // A nonzero pixels overrides only the count byte; the triplets and the padding still follow
    // the size of rgbs, so the two can be made to disagree.
    bytes_.push_back(pixels != 0 ? pixels : uint8_t(rgbs.size()));
    for (uint32_t rgb : rgbs) pushTriplet(bytes_, rgb);
    if (rgbs.size() % 2 != 0) bytes_.push_back(0);   // 3 * n bytes, padded to a word boundary
    return *this;
}

Bytes encodeRle24(const Picture& pic, bool endWithBitmapEscape)
{
    Bytes out;
    for (int32_t y = pic.height - 1; y >= 0; --y) {
        const std::vector<uint32_t> row = pictureRow(pic, y);
        const int32_t w = pic.width;
        auto runAt = [&](int32_t i) { return sameValueRun(row, i); };
        int32_t i = 0;
        while (i < w) {
            const int32_t r = runAt(i);
            // Repeats pay off sooner than in RLE8: two equal pixels cost 4 bytes as a run and 6 as
            // literal triplets.
            if (r >= 2) {
                out.push_back(uint8_t(r));
                pushTriplet(out, row[size_t(i)]);
                i += r;
                continue;
            }
            // literal stretch: up to the next repeat of two or more
            int32_t j = i;
            while (j < w && j - i < MAX_RLE_COUNT && runAt(j) < 2) ++j;
            const int32_t n = j - i;
            if (n >= MIN_ABSOLUTE) {
                out.push_back(0);
                out.push_back(uint8_t(n));
                for (int32_t k = i; k < j; ++k) pushTriplet(out, row[size_t(k)]);
                // Three bytes per pixel keep the parity of n, so testing the pixel count is enough
                // to find an odd byte count.
                if (n % 2 != 0) out.push_back(0);
                i = j;
            } else {
                // r is certainly 1 here, since longer repeats were taken above. For the colours A
                // B C C the stretch is 2, so A and B each go out with a count of 1, followed by a
                // run of two C.
                out.push_back(1);
                pushTriplet(out, row[size_t(i)]);
                i += 1;
            }
        }
        endRow(out, y == 0, endWithBitmapEscape);
    }
    return out;
}

// ---- Huffman 1D -------------------------------------------------------------

namespace {

// Runs 0 to 63 are terminating codes; the multiples of 64 are make-up codes that need a
// terminating code after them. Lookup is by the run field, so the order of entries does not
// matter.
const std::vector<T4Code> WHITE_T4 = {
        {0, "00110101"}, {1, "000111"}, {2, "0111"}, {3, "1000"}, {4, "1011"}, {5, "1100"}, {6, "1110"}, {7, "1111"},
        {8, "10011"}, {9, "10100"}, {10, "00111"}, {11, "01000"}, {12, "001000"}, {13, "000011"}, {14, "110100"},
        {15, "110101"}, {16, "101010"}, {17, "101011"}, {18, "0100111"}, {19, "0001100"}, {20, "0001000"},
        {21, "0010111"}, {22, "0000011"}, {23, "0000100"}, {24, "0101000"}, {25, "0101011"}, {26, "0010011"},
        {27, "0100100"}, {28, "0011000"}, {29, "00000010"}, {30, "00000011"}, {31, "00011010"}, {32, "00011011"},
        {33, "00010010"}, {34, "00010011"}, {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"},
        {39, "00101000"}, {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
        {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"}, {50, "01010011"},
        {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"}, {55, "01011000"}, {56, "01011001"},
        {57, "01011010"}, {58, "01011011"}, {59, "01001010"}, {60, "01001011"}, {61, "00110010"}, {62, "00110011"},
        {63, "00110100"}, {64, "11011"}, {128, "10010"}, {192, "010111"}, {256, "0110111"}, {320, "00110110"},
        {384, "00110111"}, {448, "01100100"}, {512, "01100101"}, {576, "01101000"}, {640, "01100111"},
        {704, "011001100"}, {768, "011001101"}, {832, "011010010"}, {896, "011010011"}, {960, "011010100"},
        {1024, "011010101"}, {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
        {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"},
        {1664, "011000"}, {1728, "010011011"},
};

const std::vector<T4Code> BLACK_T4 = {
        {0, "0000110111"}, {1, "010"}, {2, "11"}, {3, "10"}, {4, "011"}, {5, "0011"}, {6, "0010"}, {7, "00011"},
        {8, "000101"}, {9, "000100"}, {10, "0000100"}, {11, "0000101"}, {12, "0000111"}, {13, "00000100"},
        {14, "00000111"}, {15, "000011000"}, {16, "0000010111"}, {17, "0000011000"}, {18, "0000001000"},
        {19, "00001100111"}, {20, "00001101000"}, {21, "00001101100"}, {22, "00000110111"}, {23, "00000101000"},
        {24, "00000010111"}, {25, "00000011000"}, {26, "000011001010"}, {27, "000011001011"}, {28, "000011001100"},
        {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"}, {32, "000001101010"}, {33, "000001101011"},
        {34, "000011010010"}, {35, "000011010011"}, {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"},
        {39, "000011010111"}, {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
        {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"}, {48, "000001100100"},
        {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"}, {52, "000000100100"}, {53, "000000110111"},
        {54, "000000111000"}, {55, "000000100111"}, {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"},
        {59, "000000101011"}, {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
        {64, "0000001111"}, {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
        {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"}, {512, "0000001101100"},
        {576, "0000001101101"}, {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
        {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
        {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
        {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
        {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes above 1728 are the same for both colours, so they are kept once and appended to
// each table.
const std::vector<T4Code> EXTENDED_T4 = {
        {1792, "00000001000"}, {1856, "00000001100"}, {1920, "00000001101"}, {1984, "000000010010"},
        {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
        {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
        {2560, "000000011111"},
};

std::vector<T4Code> withExtended(std::vector<T4Code> codes)
{
    codes.insert(codes.end(), EXTENDED_T4.begin(), EXTENDED_T4.end());
    return codes;
}

// Linear search; run must be 0 to 63 or a multiple of 64 up to 2560. Anything else is reported as
// misuse, and if the handler returns, the empty string adds no bits.
const char* t4Bits(bool black, uint32_t run)
{
    for (const T4Code& c : t4Codes(black)) {
        if (c.run == run) return c.bits;
    }
    misuse("no T.4 code for the run", run, 0);
    return "";
}

// Runs this long or longer start with a make-up code of 2560.
constexpr uint32_t T4_REPEAT_MAKE_UP = T4_LONGEST_MAKE_UP + 64;

}  // namespace

const std::vector<T4Code>& t4Codes(bool black)
{
    // Both full tables are built on the first call and then kept, so the returned reference stays
    // valid for later callers. The first call copies the file-level tables, which must already be
    // constructed by then.
    static const std::vector<T4Code> white = withExtended(WHITE_T4);
    static const std::vector<T4Code> blackCodes = withExtended(BLACK_T4);
    return black ? blackCodes : white;
}

void T4Stream::put(bool one)
{
    // Starts a new zero byte whenever the count reaches a multiple of 8. Bits fill from the top:
    // the tenth bit has count_ 9 and lands in 0x40 of the second byte. A zero bit needs only the
    // count to move on.
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (one) bytes_.back() = uint8_t(bytes_.back() | 0x80u >> (count_ % 8));
    ++count_;
}

T4Stream& T4Stream::bits(const char* bits)
{
    for (const char* p = bits; *p != '\0'; ++p) put(*p == '1');
    return *this;
}

// Sends the low count bits of value, highest first: value 5 with count 4 gives 0101. count must
// not exceed 32, or the shift is undefined.
T4Stream& T4Stream::bits(uint32_t value, uint32_t count)
{
    for (uint32_t k = count; k > 0; --k) put(((value >> (k - 1)) & 1u) != 0);
    return *this;
}

T4Stream& T4Stream::run(bool black, uint32_t length)
{
    // Takes off 2560 at a time until the rest is below 2624, so the next make-up lookup never asks
    // for more than 2560. A run of 5300 becomes 2560, 2560, 128 and 52.
    while (length >= T4_REPEAT_MAKE_UP) {
        bits(t4Bits(black, T4_LONGEST_MAKE_UP));
        length -= T4_LONGEST_MAKE_UP;
    }
    if (length >= 64) {
        bits(t4Bits(black, length / 64 * 64));
        length %= 64;
    }
    // The terminating code is written even when nothing is left: a run of 64 is the make-up code
    // for 64 and then the code for 0. Without it a decoder would still be waiting for the end of
    // the run.
    return bits(t4Bits(black, length));
}

// Colour follows from position, even entries white and odd ones black, so a row that starts black
// needs a leading run of 0, as rowRuns supplies.
T4Stream& T4Stream::row(const std::vector<uint32_t>& runs)
{
    for (size_t k = 0; k < runs.size(); ++k) run(k % 2 != 0, runs[k]);
    return *this;
}

T4Stream& T4Stream::fill(uint32_t zeros)
{
    for (uint32_t k = 0; k < zeros; ++k) put(false);
    return *this;
}

T4Stream& T4Stream::eol(uint32_t fillZeros)
{
    fill(fillZeros);
    return bits(T4_EOL);
}

T4Stream& T4Stream::rtc()
{
    for (uint32_t k = 0; k < T4_RTC_EOLS; ++k) eol();
    return *this;
}

T4Stream& T4Stream::toByte()
{
    while (count_ % 8 != 0) put(false);
    return *this;
}

// Splits a row into alternating lengths, white first, with nonzero pixels as black. 1 1 0 0 0
// gives 0, 2, 3 and an all-white row of 8 gives just 8. The lengths always add up to the width.
std::vector<uint32_t> rowRuns(const Picture& pic, int32_t y)
{
    std::vector<uint32_t> runs;
    bool black = false;
    uint32_t length = 0;
    for (int32_t x = 0; x < pic.width; ++x) {
        const bool here = pic.at(x, y) != 0;
        if (here != black) {
            runs.push_back(length);
            black = here;
            length = 0;
        }
        ++length;
    }
    // The last run is still open when the loop ends. For a width of 0 this adds a single 0, so the
    // result is never empty.
    runs.push_back(length);
    return runs;
}

Bytes encodeHuffman1d(const Picture& pic, const T4Layout& layout)
{
    T4Stream s;
    auto eol = [&]() {
        // An aligned EOL ends on a byte boundary: its 12 bits end there.
        const uint32_t align = layout.alignEols ? (8 - (s.bitCount() + layout.fillZeros + 12) % 8) % 8 : 0;
        // The alignment zeros join the fill in front of the code. With 13 bits written and no
        // fill, align is 7, and 13 + 7 + 12 = 32 ends on a byte.
        s.eol(layout.fillZeros + align);
    };
    if (layout.eolBeforeFirst) eol();
    for (int32_t y = pic.height - 1; y >= 0; --y) {
        s.row(rowRuns(pic, y));
        if (layout.eolAfterRows) eol();
    }
    if (layout.rtc) {
        // Uses the local eol, not T4Stream::rtc, so these codes get the same fill and alignment as
        // the others. They come on top of the one eolAfterRows puts after the last row.
        for (uint32_t k = 0; k < T4_RTC_EOLS; ++k) eol();
    }
    return s.bytes();
}

// ---- 64-bit pixels ----------------------------------------------------------

Bytes packDeep64Rows(int32_t width, int32_t height, const std::vector<Deep64>& pixels, bool topDown)
{
    Bytes out;
    // The loops index pixels by width and height without further checks, so a wrong count must
    // stop here; if the handler returns, the result is empty.
    if (pixels.size() != size_t(width) * size_t(height)) {
        misuse("packDeep64Rows: pixel count", pixels.size(), size_t(width) * size_t(height));
        return out;
    }
    for (int32_t r = 0; r < height; ++r) {
        const int32_t y = topDown ? r : height - 1 - r;
        for (int32_t x = 0; x < width; ++x) {
            const Deep64& p = pixels[size_t(y) * size_t(width) + size_t(x)];
            // Four signed 16-bit channels go out blue first, with negative values as two's
            // complement. At 8 bytes per pixel a row is always a multiple of four, so no padding
            // is needed.
            for (int16_t v : {p.b, p.g, p.r, p.a}) push16(out, uint16_t(v));
        }
    }
    return out;
}

// ---- files ----------------------------------------------------------------

size_t headerBytesWritten(uint32_t headerSize)
{
    // Decides how many bytes are really laid down, not what the size field claims. A size outside
    // the supported range gets a plain info header while buildBmp still writes the claimed value,
    // so a huge one costs no memory.
    if (headerSize <= CORE_HEADER_MAX) return CORE_HEADER_BYTES;
    if (headerSize < INFO_HEADER_BYTES || headerSize > MAX_WRITTEN_HEADER) return INFO_HEADER_BYTES;
    return headerSize;
}

Bytes buildBmp(const BmpFile& f)
{
    const bool core = f.headerSize <= CORE_HEADER_MAX;
    // exactHeader matters only for sizes between the core and info forms: the header is then
    // really cut to that length, where otherwise a full info header is written.
    const bool exact = f.exactHeader && f.headerSize > CORE_HEADER_MAX && f.headerSize < INFO_HEADER_BYTES;
    const size_t headerBytes = exact ? f.headerSize : headerBytesWritten(f.headerSize);
    // Masks sit at file offset 54, and what of them the header does not hold
    // comes right behind it.
    const size_t masksEnd = f.masks.empty() ? 0 : MASKS_AT + 4 * f.masks.size();
    // With a 40-byte header, three masks end at 54 + 12 = 66, beyond the header's end at 54, so
    // the palette starts at 66. A 56-byte header ends at 70 and holds them, and the headers end
    // there.
    const size_t headersEnd = std::max(size_t(FILE_HEADER_BYTES) + headerBytes, masksEnd);
    const size_t paletteBytes = f.palette.size() * (core ? bmpfile::CORE_ENTRY_BYTES : bmpfile::INFO_ENTRY_BYTES);
    const size_t total = headersEnd + paletteBytes + f.gap.size() + f.pixels.size();
    // The computed offset relies on the order headers, palette, gap, pixels used below. An
    // explicit offBits changes only the field and moves no bytes.
    const uint32_t offBits = f.useOffBits ? f.offBits : uint32_t(headersEnd + paletteBytes + f.gap.size());

    Bytes out;
    out.reserve(total);
    out.push_back(bmpfile::SIGNATURE_FIRST);
    out.push_back(bmpfile::SIGNATURE_SECOND);
    push32(out, f.useFileSize ? f.fileSize : uint32_t(total));
    push16(out, f.reserved1);
    push16(out, f.reserved2);
    push32(out, offBits);

    push32(out, f.headerSize);
    if (core) {
        // The core form has 16-bit sizes, so only the low halves of width and height are kept.
        push16(out, uint16_t(f.width));
        push16(out, uint16_t(f.height));
        push16(out, f.planes);
        push16(out, f.bitCount);
    } else {
        push32(out, uint32_t(f.width));
        push32(out, uint32_t(f.height));
        push16(out, f.planes);
        push16(out, f.bitCount);
        push32(out, f.compression);
        push32(out, f.sizeImage);
        push32(out, uint32_t(f.xPelsPerMeter));
        push32(out, uint32_t(f.yPelsPerMeter));
        push32(out, f.clrUsed);
        push32(out, f.clrImportant);
        // Lengthens or shortens. A larger header gets zeros for its extra fields, while an exact
        // short one loses fields already pushed: at headerSize 20 everything from sizeImage on is
        // cut off.
        out.resize(FILE_HEADER_BYTES + headerBytes, 0);
    }
    if (!f.masks.empty()) {
        // The masks are stored by index, so the buffer must reach their end first. Where a large
        // header already covers that place, they overwrite its zeros.
        out.resize(headersEnd, 0);
        for (size_t k = 0; k < f.masks.size(); ++k) {
            const uint32_t m = f.masks[k];
            for (size_t b = 0; b < 4; ++b) out[MASKS_AT + 4 * k + b] = uint8_t(m >> (8 * b));
        }
    }

    for (const Colour& c : f.palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        // Core palette entries have three bytes and the others four; this must agree with the
        // entry size used for paletteBytes, or the offset and total would be off.
        if (!core) out.push_back(c.reserved);
    }
    out.insert(out.end(), f.gap.begin(), f.gap.end());
    out.insert(out.end(), f.pixels.begin(), f.pixels.end());
    return out;
}

Bytes simpleBmp(const Picture& pic, uint16_t bitCount, bool core, bool topDown)
{
    BmpFile f;
    f.headerSize = core ? CORE_HEADER_BYTES : INFO_HEADER_BYTES;
    f.width = pic.width;
    // A negative height marks top-down rows, so the sign and the packRows argument must come from
    // the same flag.
    f.height = topDown ? -pic.height : pic.height;
    f.bitCount = bitCount;
    if (bitCount <= 8) f.palette = greyPalette(1u << bitCount);
    f.pixels = packRows(pic, bitCount, topDown);
    // The core header has no such field, and buildBmp does not write the value for it.
    f.sizeImage = core ? 0 : uint32_t(f.pixels.size());
    return buildBmp(f);
}

// Common start for the compressed and 64-bit builders. Header size and sizeImage keep their
// BmpFile defaults, and pixels are taken as given, without checking them against the dimensions.
// Only depths up to 8 get a palette.
BmpFile shapedFile(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, const Bytes& pixels)
{
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = bitCount;
    f.compression = compression;
    if (bitCount <= 8) f.palette = greyPalette(1u << bitCount);
    f.pixels = pixels;
    return f;
}

Bytes rleBmp(int32_t width, int32_t height, uint16_t bitCount, const Bytes& codes, bool withSizeImage)
{
    // Every depth other than 8 is labelled RLE4, the same split the picture overload uses to pick
    // its encoder, so label and codes agree.
    BmpFile f = shapedFile(width, height, bitCount, bitCount == 8 ? BI_RLE8 : BI_RLE4, codes);
    if (withSizeImage) f.sizeImage = uint32_t(codes.size());
    return buildBmp(f);
}

Bytes rleBmp(const Picture& pic, uint16_t bitCount, bool withSizeImage)
{
    const Bytes codes = bitCount == 8 ? encodeRle8(pic) : encodeRle4(pic);
    return rleBmp(pic.width, pic.height, bitCount, codes, withSizeImage);
}

namespace {

BmpFile os2File(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, const Bytes& pixels,
                bool withSizeImage)
{
    BmpFile f = shapedFile(width, height, bitCount, compression, pixels);
    f.headerSize = bmpfile::OS2_INFO_HEADER_BYTES;
    if (withSizeImage) f.sizeImage = uint32_t(pixels.size());
    return f;
}

}  // namespace

Bytes rle24Bmp(int32_t width, int32_t height, const Bytes& codes, bool withSizeImage)
{
    return buildBmp(os2File(width, height, 24, OS2_RLE24, codes, withSizeImage));
}

Bytes rle24Bmp(const Picture& pic, bool withSizeImage)
{
    return rle24Bmp(pic.width, pic.height, encodeRle24(pic), withSizeImage);
}

Bytes huffmanBmp(int32_t width, int32_t height, const Bytes& stream, bool withSizeImage)
{
    BmpFile f = os2File(width, height, 1, OS2_HUFFMAN_1D, stream, withSizeImage);
    // Replaces the grey palette from shapedFile, in which index 0 is black. Here 0 is white and 1
    // black, matching rowRuns, where nonzero pixels form the black runs.
    f.palette = {Colour{255, 255, 255, 0}, Colour{0, 0, 0, 0}};
    return buildBmp(f);
}

Bytes huffmanBmp(const Picture& pic, const T4Layout& layout, bool withSizeImage)
{
    return huffmanBmp(pic.width, pic.height, encodeHuffman1d(pic, layout), withSizeImage);
}

Bytes deep64Bmp(int32_t width, int32_t height, const std::vector<Deep64>& pixels)
{
    // The sign only selects the row order in the file; pixels always lists the top row first and
    // must hold width times the absolute height.
    const int32_t rows = height < 0 ? -height : height;
    return buildBmp(shapedFile(width, height, 64, BI_RGB, packDeep64Rows(width, rows, pixels, height < 0)));
}

// ---- little-endian fields ---------------------------------------------------

void setMisuseReport(MisuseReport report)
{
    // Null brings back the aborting default, so the pointer misuse() calls is never null.
    misuseReport = report != nullptr ? report : reportOnStderr;
}

void putLE16(Bytes& b, size_t at, uint16_t v)
{
    // Writing past the end grows the buffer with zeros, unlike the getters, which report it. A
    // field can thus be patched into a file that was cut short.
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void putLE32(Bytes& b, size_t at, uint32_t v)
{
    putLE16(b, at, uint16_t(v));
    putLE16(b, at + 2, uint16_t(v >> 16));
}

uint16_t getLE16(const Bytes& b, size_t at)
{
    if (b.size() < at + 2) {
        misuse("getLE16", at, b.size());
        return 0;
    }
    return uint16_t(b[at] | b[at + 1] << 8);
}

uint32_t getLE32(const Bytes& b, size_t at)
{
    // Checks all four bytes before reading either half, so the report names this function and its
    // own offset, and a half-present value is never returned.
    if (b.size() < at + 4) {
        misuse("getLE32", at, b.size());
        return 0;
    }
    return uint32_t(getLE16(b, at)) | uint32_t(getLE16(b, at + 2)) << 16;
}

}  // namespace fixture
