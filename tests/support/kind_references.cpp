// SPDX-License-Identifier: MIT
// kind_references.cpp - the models of kind_references.h, written for reading
// rather than speed: every byte or bit is fetched through a check against
// the data's end, pixels go into a vector one by one, and the Huffman codes
// are matched by comparing bit strings with the fixture writer's lists.
#include "support/kind_references.h"

#include <cmath>
#include <cstring>
#include <string>

#include "bmp.h"
#include "common/internal_codes.h"
#include "support/bmp_fixture.h"

namespace reference {

// Decodes into px, whose size is at once the current column, so a row resumed mid-way starts with
// that many black pixels. Two bounds apply: runs may fill the row's whole width, padding pixels
// included, while the start column and deltas must stay within limit. With width 10 and fileWidth
// 8, a run may end at column 10, but a delta to column 9 is malformed.
RowAnswer rle24Row(const uint8_t* src, uint32_t available, int32_t width, uint16_t fileWidth, uint16_t start)
{
    RowAnswer a;
    if (width < 0) {
        a.result = ERR_BAD_COMPRESSION;
        return a;
    }
    const uint32_t limit = fileWidth < uint32_t(width) ? fileWidth : uint32_t(width);
    if (start > limit) {
        a.result = ERR_BAD_COMPRESSION;
        return a;
    }
    std::vector<uint32_t> px(start, 0);  // 0xRRGGBB a pixel
    uint32_t pos = 0;
    // The subtraction cannot wrap: pos only moves past bytes that an earlier has() confirmed.
    auto has = [&](uint32_t n) { return available - pos >= n; };
    auto finish = [&](int32_t result) {
        a.result = result;
        for (uint32_t v : px) {
            a.pixels.push_back(uint8_t(v));
            a.pixels.push_back(uint8_t(v >> 8));
            a.pixels.push_back(uint8_t(v >> 16));
        }
        a.reached = uint16_t(px.size());
        return a;
    };
    // Answers with a fresh RowAnswer, so a failed row carries no pixels or position, only its
    // result.
    auto fail = [&](int32_t result) {
        RowAnswer f;
        f.result = result;
        return f;
    };
    for (;;) {
        if (!has(1)) return fail(RLE_ROW_INCOMPLETE);
        const uint32_t count = src[pos];
        if (count != 0) {
            // Cut short: the end of the data, whatever the count says.
            if (!has(4)) return fail(RLE_ROW_INCOMPLETE);
            if (px.size() + count > uint32_t(width)) return fail(ERR_BAD_COMPRESSION);
            const uint32_t v = uint32_t(src[pos + 1]) | uint32_t(src[pos + 2]) << 8 | uint32_t(src[pos + 3]) << 16;
            for (uint32_t k = 0; k < count; ++k) px.push_back(v);
            pos += 4;
            continue;
        }
        if (!has(2)) return fail(RLE_ROW_INCOMPLETE);
        const uint32_t n = src[pos + 1];
        // Advanced before the escape is acted on, so the count returned at end of line includes
        // its two bytes.
        pos += 2;
        if (n == 0) return finish(int32_t(pos));
        if (n == 1) return finish(RLE_END_OF_BITMAP);
        if (n == 2) {
            if (!has(2)) return fail(RLE_ROW_INCOMPLETE);
            const uint32_t dx = src[pos];
            const uint32_t dy = src[pos + 1];
            pos += 2;
            if (px.size() + dx > limit) return fail(ERR_BAD_COMPRESSION);
            // A delta that moves down ends this row. reached stays at the column before dx, and
            // nextColumn tells the caller where to start in the later row.
            if (dy > 0) {
                a.rowsDown = uint8_t(dy);
                a.nextColumn = uint16_t(px.size() + dx);
                return finish(int32_t(pos));
            }
            for (uint32_t k = 0; k < dx; ++k) px.push_back(0);
            continue;
        }
        // Unlike an encoded run, an absolute run is checked for width first: one too long is
        // malformed even when its data is also cut short.
        if (px.size() + n > uint32_t(width)) return fail(ERR_BAD_COMPRESSION);
        // Padded to an even byte count; 3 * n is odd just when n is: 3 pixels take 9 + 1 bytes, 4
        // take 12.
        const uint32_t bytes = 3 * n + (n % 2);
        if (!has(bytes)) return fail(RLE_ROW_INCOMPLETE);
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* p = src + pos + 3 * k;
            px.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
        pos += bytes;
    }
}

namespace {

// The bits from src, one at a time; false past the end.
struct Bits {
    const uint8_t* src;
    // Counted in bits, in 64 bits because available * 8 can pass 32.
    uint64_t total;
    uint64_t pos;
    bool next(char& bit)
    {
        if (pos >= total) return false;
        bit = ((src[pos / 8] >> (7 - pos % 8)) & 1) != 0 ? '1' : '0';
        ++pos;
        return true;
    }
};

enum class Match { Code, Incomplete, Bad };

// Reads one code of the colour's list a bit at a time: Code with its run,
// Bad once the bits read start no code, Incomplete when the bits end first.
Match readCode(Bits& in, bool black, uint32_t& run)
{
    const std::vector<fixture::T4Code>& codes = fixture::t4Codes(black);
    std::string read;
    for (;;) {
        char bit;
        if (!in.next(bit)) return Match::Incomplete;
        read += bit;
        bool prefix = false;
        for (const fixture::T4Code& c : codes) {
            // A listed code shorter than the bits read differs at its NUL, so the index below
            // stays inside the string.
            if (std::strncmp(c.bits, read.c_str(), read.size()) != 0) continue;
            if (c.bits[read.size()] == '\0') {
                run = c.run;
                return Match::Code;
            }
            prefix = true;
        }
        if (!prefix) return Match::Bad;
    }
}

}  // namespace

RowAnswer huffmanRow(const uint8_t* src, uint32_t available, uint32_t startBit, uint32_t width)
{
    RowAnswer a;
    Bits in{src, uint64_t(available) * 8, startBit};
    // A start exactly at the end is accepted here and comes out as incomplete in the loop below.
    if (width == 0 || startBit > in.total) {
        a.result = ERR_BAD_COMPRESSION;
        return a;
    }
    // Fill and EOLs: zeros, then a one.
    uint32_t eols = 0;
    for (;;) {
        const uint64_t zerosStart = in.pos;
        uint32_t zeros = 0;
        char bit = '0';
        for (;;) {
            if (!in.next(bit)) {
                a.result = RLE_ROW_INCOMPLETE;
                return a;
            }
            if (bit == '1') break;
            ++zeros;
        }
        // Fewer than 8 zeros belong to a run code, so they are given back. 8 to 10 fit neither a
        // code nor an EOL, and 11 or more make an EOL.
        if (zeros < 8) {
            in.pos = zerosStart;  // the row's first code
            break;
        }
        if (zeros < 11) {
            a.result = ERR_BAD_COMPRESSION;
            return a;
        }
        if (++eols == 6) {
            a.result = HUFFMAN_END_OF_DATA;
            return a;
        }
    }
    std::vector<bool> pixels;
    // Each row begins with white; one that starts black opens with a white run of 0, which only
    // switches the colour.
    bool black = false;
    uint32_t run = 0;
    for (;;) {
        uint32_t value = 0;
        const Match m = readCode(in, black, value);
        if (m != Match::Code) {
            a.result = m == Match::Incomplete ? RLE_ROW_INCOMPLETE : ERR_BAD_COMPRESSION;
            return a;
        }
        if (pixels.size() + run + value > width) {
            a.result = ERR_BAD_COMPRESSION;
            return a;
        }
        run += value;
        // Codes of 64 and up only add to the run and keep the colour; a code below 64 must close
        // it. 100 white pixels are 64, then 36.
        if (value >= 64) continue;
        for (uint32_t k = 0; k < run; ++k) pixels.push_back(black);
        run = 0;
        if (pixels.size() == width) break;
        black = !black;
    }
    // Includes any fill and EOLs skipped before the row, so the caller can add it to its bit
    // position.
    a.result = int32_t(in.pos - startBit);
    a.pixels.assign((width + 7) / 8, 0);
    for (size_t x = 0; x < pixels.size(); ++x) {
        // Black is 1, leftmost pixel in the top bit: x = 10 sets 0x20 in byte 1. Unused bits at
        // the end stay 0.
        if (pixels[x]) a.pixels[x / 8] = uint8_t(a.pixels[x / 8] | 0x80u >> (x % 8));
    }
    return a;
}

double srgbUnrounded(int16_t v)
{
    // 8192 is full intensity; levels outside the range are clamped, so the power below never sees
    // a negative base.
    const double level = v < 0 ? 0.0 : (v > 8192 ? 8192.0 : double(v));
    const double x = level / 8192.0;
    const double y = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return y * 255.0;
}

uint8_t srgbOfLinear(int16_t v)
{
    // Level 4096 is x = 0.5, about 187.52 unrounded, and gives 188.
    return uint8_t(std::floor(srgbUnrounded(v) + 0.5));
}

// Takes no length, so src must hold 8 * pixels bytes. The fourth 16-bit value of each pixel is
// skipped.
std::vector<uint8_t> linear64Row(const uint8_t* src, uint32_t pixels)
{
    std::vector<uint8_t> out;
    for (uint32_t k = 0; k < pixels; ++k) {
        for (uint32_t c = 0; c < 3; ++c) {
            const uint8_t* p = src + 8 * k + 2 * c;
            // The bytes are joined little-endian and then read as signed, so FF FF is -1 and
            // clamps to 0.
            out.push_back(srgbOfLinear(int16_t(uint16_t(p[0] | p[1] << 8))));
        }
    }
    return out;
}

}  // namespace reference
