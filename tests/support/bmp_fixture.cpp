// SPDX-License-Identifier: MIT
// bmp_fixture.cpp - the test BMP writer: files assembled byte by byte,
// little-endian, at the offsets bmp_fixture.h names; pictures from a small
// xorshift generator, so every run builds the same bytes; row packing for
// 1, 2, 4, 8, 16, 24 and 32 bits; and RLE8/RLE4 encoders that never let a row
// run past the picture's width. It checks nothing a test may want to get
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

class XorShift {
public:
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

uint32_t maxValue(uint16_t bitCount) { return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1u; }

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
    const auto first = pic.px.begin() + std::ptrdiff_t(size_t(y) * size_t(pic.width));
    return std::vector<uint32_t>(first, first + pic.width);
}

void reportOnStderr(const char* message)
{
    std::fprintf(stderr, "fixture writer misused: %s\n", message);
    std::abort();
}

MisuseReport misuseReport = reportOnStderr;

void misuse(const char* what, size_t at, size_t size)
{
    char message[96];
    std::snprintf(message, sizeof message, "%s at %zu of a %zu-byte buffer", what, at, size);
    misuseReport(message);
}

void endRow(Bytes& out, bool lastRow, bool endWithBitmapEscape)
{
    out.push_back(0);
    out.push_back(lastRow && endWithBitmapEscape ? 1 : 0);
}

}  // namespace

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

Picture realisticPicture(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed)
{
    Picture p = blankPicture(width, height);
    XorShift rng(seed);
    const uint32_t mask = maxValue(bitCount);
    const uint32_t background = (bitCount == 24 ? 0x336699u : 0x5u + seed) & mask;
    const uint32_t box = (bitCount == 24 ? 0xE0C010u : 0x3u + seed * 7u) & mask;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t v = background;
            if (y >= p.height / 3 && y < p.height / 2) {
                // a horizontal gradient band across the whole width
                const uint64_t level = uint64_t(x) * 256u / uint64_t(p.width);
                v = bitCount == 24 ? uint32_t(level * 0x010101u) : uint32_t(level * (uint64_t(mask) + 1) / 256u);
            } else if (x >= p.width / 4 && x < p.width * 3 / 4 && y >= p.height / 2 && y < p.height * 7 / 8) {
                v = box;
            }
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
        const uint8_t g = count == 1 ? uint8_t(0) : uint8_t(uint64_t(k) * 255u / (count - 1));
        out.push_back(Colour{g, g, g, 0});
    }
    return out;
}

uint32_t rowBytesFor(int32_t width, uint16_t bitCount)
{
    const uint64_t w = width < 0 ? 0 : uint64_t(width);
    return uint32_t((w * bitCount + 31) / 32 * 4);
}

Bytes packRows(const Picture& pic, uint16_t bitCount, bool topDown)
{
    const size_t stride = rowBytesFor(pic.width, bitCount);
    Bytes out(stride * size_t(pic.height), 0);
    for (int32_t r = 0; r < pic.height; ++r) {
        const int32_t y = topDown ? r : pic.height - 1 - r;
        uint8_t* row = out.data() + size_t(r) * stride;
        for (int32_t x = 0; x < pic.width; ++x) {
            const uint32_t v = pic.at(x, y);
            if (bitCount < 8) {
                // most significant bits first: pixel 0 of 1-bit rows is bit 7
                const size_t bit = size_t(x) * bitCount;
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

RleStream& RleStream::raw(const std::vector<uint8_t>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// ---- encoders -------------------------------------------------------------

Bytes encodeRle8(const Picture& pic, bool endWithBitmapEscape)
{
    Bytes out;
    for (int32_t y = pic.height - 1; y >= 0; --y) {
        const std::vector<uint32_t> row = pictureRow(pic, y);
        const int32_t w = pic.width;
        auto runAt = [&](int32_t i) {
            int32_t r = 1;
            while (i + r < w && r < MAX_RLE_COUNT && row[size_t(i + r)] == row[size_t(i)]) ++r;
            return r;
        };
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
            if (n >= MIN_ABSOLUTE) {
                out.push_back(0);
                out.push_back(uint8_t(n));
                for (int32_t k = i; k < j; ++k) out.push_back(uint8_t(row[size_t(k)]));
                if (n % 2 != 0) out.push_back(0);
                i = j;
            } else {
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
        auto runAt = [&](int32_t i) {
            int32_t r = 1;
            while (i + r < w && r < MAX_RLE_COUNT && nib(i + r) == nib(i + (r % 2))) ++r;
            return r;
        };
        auto emitRun = [&](int32_t i, int32_t r) {
            out.push_back(uint8_t(r));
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
                const int32_t dataBytes = (n + 1) / 2;
                for (int32_t k = 0; k < dataBytes; ++k) {
                    const uint8_t hi = nib(i + 2 * k);
                    const uint8_t lo = 2 * k + 1 < n ? nib(i + 2 * k + 1) : uint8_t(0);
                    out.push_back(uint8_t(hi << 4 | lo));
                }
                if (dataBytes % 2 != 0) out.push_back(0);
                i = j;
            } else {
                emitRun(i, r);
                i += r;
            }
        }
        endRow(out, y == 0, endWithBitmapEscape);
    }
    return out;
}

// ---- files ----------------------------------------------------------------

size_t headerBytesWritten(uint32_t headerSize)
{
    if (headerSize <= CORE_HEADER_MAX) return CORE_HEADER_BYTES;
    if (headerSize < INFO_HEADER_BYTES || headerSize > MAX_WRITTEN_HEADER) return INFO_HEADER_BYTES;
    return headerSize;
}

Bytes buildBmp(const BmpFile& f)
{
    const bool core = f.headerSize <= CORE_HEADER_MAX;
    const bool exact = f.exactHeader && f.headerSize > CORE_HEADER_MAX && f.headerSize < INFO_HEADER_BYTES;
    const size_t headerBytes = exact ? f.headerSize : headerBytesWritten(f.headerSize);
    // Masks sit at file offset 54, and what of them the header does not hold
    // comes right behind it.
    const size_t masksEnd = f.masks.empty() ? 0 : MASKS_AT + 4 * f.masks.size();
    const size_t headersEnd = std::max(size_t(FILE_HEADER_BYTES) + headerBytes, masksEnd);
    const size_t paletteBytes = f.palette.size() * (core ? bmpfile::CORE_ENTRY_BYTES : bmpfile::INFO_ENTRY_BYTES);
    const size_t total = headersEnd + paletteBytes + f.gap.size() + f.pixels.size();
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
        out.resize(FILE_HEADER_BYTES + headerBytes, 0);
    }
    if (!f.masks.empty()) {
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
    f.height = topDown ? -pic.height : pic.height;
    f.bitCount = bitCount;
    if (bitCount <= 8) f.palette = greyPalette(1u << bitCount);
    f.pixels = packRows(pic, bitCount, topDown);
    f.sizeImage = core ? 0 : uint32_t(f.pixels.size());
    return buildBmp(f);
}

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
    BmpFile f = shapedFile(width, height, bitCount, bitCount == 8 ? BI_RLE8 : BI_RLE4, codes);
    if (withSizeImage) f.sizeImage = uint32_t(codes.size());
    return buildBmp(f);
}

Bytes rleBmp(const Picture& pic, uint16_t bitCount, bool withSizeImage)
{
    const Bytes codes = bitCount == 8 ? encodeRle8(pic) : encodeRle4(pic);
    return rleBmp(pic.width, pic.height, bitCount, codes, withSizeImage);
}

// ---- little-endian fields ---------------------------------------------------

void setMisuseReport(MisuseReport report)
{
    misuseReport = report != nullptr ? report : reportOnStderr;
}

void putLE16(Bytes& b, size_t at, uint16_t v)
{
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
    if (b.size() < at + 4) {
        misuse("getLE32", at, b.size());
        return 0;
    }
    return uint32_t(getLE16(b, at)) | uint32_t(getLE16(b, at + 2)) << 16;
}

}  // namespace fixture
