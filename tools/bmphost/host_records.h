// SPDX-License-Identifier: MIT
// host_records.h - the records bmphost owns and hands to the module: a
// FileRecord in a movable global memory block, and a host image (pixels,
// palette, BITMAPINFOHEADER) with the ImageDescriptor over it.
#pragma once
#include <cstdint>
#include <string>
#include "bmp.h"

// A FileRecord in its HandleBlock: +0 the payload length, then hFile (-1:
// closed), lastResult, 20 bytes of ours, and the NUL-terminated path.
class HostFile {
public:
    explicit HostFile(const std::string& path);
    ~HostFile();   // closes a handle the record still holds, frees the block
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    bool ok() const { return block_ != nullptr; }
    HGLOBAL handle() const { return block_; }
    int16_t lastResult() const;

private:
    HGLOBAL block_ = nullptr;
};

// The module's widest rectangle (bmp.h): BMP_WIDTH_LIMIT_1BIT pixels at 1 bit, BMP_WIDTH_LIMIT otherwise.
uint32_t widthLimitFor(uint16_t bitCount);

// A bottom-up host image: biHeight positive, rows `rowBytes` apart, the last
// row of the picture first in memory. Pixels start as 0, the palette as 256
// zero entries.
class HostImage {
public:
    HostImage() = default;
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;

    // False (with the reason in `why`) when the size does not fit the
    // descriptor's 16-bit fields or the memory cannot be had.
    bool create(uint32_t width, uint32_t height, uint16_t bitCount, std::string& why);
    void setRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
    void setGreyPalette();

    BITMAPINFOHEADER header{};
    RGBQUAD palette[256]{};
    ImageDescriptor desc{};

private:
    uint8_t* pixels_ = nullptr;
};
