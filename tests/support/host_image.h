// SPDX-License-Identifier: MIT
// host_image.h - a host image as a host builds it: pixel buffer and palette
// in guarded buffers, its BITMAPINFOHEADER, and the ImageDescriptor over them.
// Rows are addressed as hosts do: y counted from the top of the picture;
// a negative height makes a top-down image.
#pragma once
#include <cstdint>
#include <vector>
#include "bmp.h"
#include "support/guarded_buffer.h"

class HostImage {
public:
    // rowBytes 0: the smallest 4-byte-aligned stride for the width and depth.
    // The pixels start as `fill`, the 256-entry palette as 0xEE bytes.
    HostImage(int32_t width, int32_t height, uint16_t bitCount, uint16_t rowBytes = 0,
              GuardSide side = GuardSide::After, uint8_t fill = 0xCD);
    // Moving keeps the buffers where they are and points desc.header at the
    // new object's header.
    HostImage(HostImage&& other) noexcept;
    HostImage& operator=(HostImage&& other) noexcept;

    ImageDescriptor desc{};          // bits, palette and header point into this object
    BITMAPINFOHEADER header{};

    int32_t width() const { return header.biWidth; }
    int32_t rows() const { return header.biHeight < 0 ? -header.biHeight : header.biHeight; }
    uint16_t bitCount() const { return header.biBitCount; }
    uint16_t rowBytes() const { return desc.rowBytes; }

    void setRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
    void setFullRect();              // the whole image (widths within the limits)
    uint8_t* row(uint32_t y) const;  // first byte of row y from the top
    // Pixel value: palette index for 1, 4 and 8 bits (1 bit most significant
    // first, 4 bits high nibble first), 0xRRGGBB for 24 bits (bytes B, G, R).
    uint32_t pixel(uint32_t x, uint32_t y) const;
    void setPixel(uint32_t x, uint32_t y, uint32_t value);
    // A copy of every byte of the buffer (for "nothing else changed" checks).
    std::vector<uint8_t> snapshot() const;
    std::vector<uint8_t> paletteSnapshot() const;

    GuardedBuffer pixels;
    GuardedBuffer palette;           // 256 RGBQUAD entries = 1024 bytes
};
