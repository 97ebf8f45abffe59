// SPDX-License-Identifier: MIT
// host_image.cpp - a host image as hosts build it: a 40-byte header with
// biPlanes 1, biCompression 0 and biClrUsed 0, the pixel buffer of
// rowBytes x |height| bytes and a 1024-byte palette, each against a guard
// page, and the descriptor over them. The rectangle starts as the whole
// image, cut to the module's limits (bmp.h).
// Pixel accessors do no bounds checks of their own: the guard pages catch a
// test that addresses outside the image.
#include "support/host_image.h"

#include <algorithm>
#include <cstring>

namespace {

// This matches 256 four-byte entries, and paletteSnapshot() copies all of them.
constexpr size_t PALETTE_BYTES = 1024;

// Rounds the row's bits up to whole 32-bit units: width 13 at 24 bits is 312 bits, 343 / 32 = 10
// units, 40 bytes. A negative width counts as 0 and gives a stride of 0. The product is taken in
// 64 bits, and only its low 16 bits are returned.
uint16_t defaultRowBytes(int32_t width, uint16_t bitCount)
{
    const int64_t w = width < 0 ? 0 : int64_t(width);
    return uint16_t(uint64_t((w * bitCount + 31) / 32 * 4) & 0xFFFFu);
}

// The height is widened before it is negated, because -INT32_MIN does not fit in 32 bits.
size_t absRows(int32_t height) { return height < 0 ? size_t(-int64_t(height)) : size_t(height); }

}  // namespace

// The buffer is sized from the parameters, since the header is filled only in the body. The stride
// expression here and the one stored in desc.rowBytes must stay the same, or row() would step
// through the buffer wrongly.
HostImage::HostImage(int32_t width, int32_t height, uint16_t bitCount, uint16_t rowBytes,
                     GuardSide side, uint8_t fill)
    : pixels(size_t(rowBytes != 0 ? rowBytes : defaultRowBytes(width, bitCount)) * absRows(height),
             side, fill),
      palette(PALETTE_BYTES, GuardSide::After, 0xEE)
{
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = 0;
    header.biSizeImage = 0;
    header.biXPelsPerMeter = 0;
    header.biYPelsPerMeter = 0;
    header.biClrUsed = 0;
    header.biClrImportant = 0;

    desc = ImageDescriptor{};
    desc.bits = pixels.data();
    desc.rowBytes = rowBytes != 0 ? rowBytes : defaultRowBytes(width, bitCount);
    desc.palette = palette.data();
    desc.paletteEntries = 0;
    desc.flags = 0;
    desc.header = &header;
    // Must come after the header is filled: it reads width, height and depth from there.
    setFullRect();
}

HostImage::HostImage(HostImage&& other) noexcept
    : desc(other.desc), header(other.header), pixels(std::move(other.pixels)),
      palette(std::move(other.palette))
{
    // The copied descriptor still holds the address of other's header, which would dangle once
    // other is gone.
    desc.header = &header;
}

HostImage& HostImage::operator=(HostImage&& other) noexcept
{
    if (this != &other) {
        desc = other.desc;
        header = other.header;
        pixels = std::move(other.pixels);
        palette = std::move(other.palette);
        desc.header = &header;
    }
    return *this;
}

// The edges are stored unchecked, so a test can also set a rectangle that does not fit the image.
void HostImage::setRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom)
{
    desc.left = left;
    desc.top = top;
    desc.right = right;
    desc.bottom = bottom;
}

// Right and bottom are inclusive: a 10 x 5 image gives 0, 0, 9, 4. An empty side cannot be
// expressed that way, so a width or height of 0 leaves that edge at 0.
void HostImage::setFullRect()
{
    const int64_t limit = bitCount() == 1 ? BMP_WIDTH_LIMIT_1BIT : BMP_WIDTH_LIMIT;
    const int64_t w = std::min<int64_t>(width(), limit);
    const int64_t h = std::min<int64_t>(rows(), BMP_ROW_LIMIT);
    setRect(0, 0, uint16_t(w > 0 ? w - 1 : 0), uint16_t(h > 0 ? h - 1 : 0));
}

uint8_t* HostImage::row(uint32_t y) const
{
    const size_t stride = rowBytes();
    if (header.biHeight < 0) return desc.bits + size_t(y) * stride;
    // Bottom-up: the picture's top row is last in memory. With 5 rows of 40 bytes, y = 0 is at
    // offset 160 and y = 4 at 0.
    return desc.bits + (size_t(rows()) - 1 - size_t(y)) * stride;
}

uint32_t HostImage::pixel(uint32_t x, uint32_t y) const
{
    const uint8_t* r = row(y);
    switch (bitCount()) {
    // Pixel 10 is in byte 1, shifted down by 7 - 2 = 5.
    case 1: return (r[x / 8] >> (7 - x % 8)) & 1u;
    case 4: return (x % 2 == 0 ? r[x / 2] >> 4 : r[x / 2]) & 0x0Fu;
    case 24: {
        const uint8_t* p = r + size_t(x) * 3;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    default: return r[x];
    }
}

// Takes values in the form pixel() returns. Bits above the depth are dropped, and at 1 and 4 bits
// the other pixels in the same byte are kept.
void HostImage::setPixel(uint32_t x, uint32_t y, uint32_t value)
{
    uint8_t* r = row(y);
    switch (bitCount()) {
    case 1: {
        const uint8_t bit = uint8_t(0x80u >> (x % 8));
        r[x / 8] = uint8_t((value & 1u) != 0 ? r[x / 8] | bit : r[x / 8] & ~bit);
        break;
    }
    case 4:
        if (x % 2 == 0) r[x / 2] = uint8_t((r[x / 2] & 0x0Fu) | (value & 0x0Fu) << 4);
        else r[x / 2] = uint8_t((r[x / 2] & 0xF0u) | (value & 0x0Fu));
        break;
    case 24: {
        uint8_t* p = r + size_t(x) * 3;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        break;
    }
    default: r[x] = uint8_t(value); break;
    }
}

// Includes the padding at the end of each row, so stray writes there show up too.
std::vector<uint8_t> HostImage::snapshot() const
{
    return std::vector<uint8_t>(pixels.data(), pixels.data() + pixels.size());
}

std::vector<uint8_t> HostImage::paletteSnapshot() const
{
    return std::vector<uint8_t>(palette.data(), palette.data() + palette.size());
}
