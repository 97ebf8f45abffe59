// SPDX-License-Identifier: MIT
// host_records.cpp - the host's side of the records: the FileRecord block is
// built with GlobalAlloc(GMEM_MOVEABLE) and reached only between GlobalLock
// and GlobalUnlock; the host image's buffer is the host's own heap memory.
// Sizes are checked here against the descriptor's 16-bit fields before any
// allocation; the module checks the rest.
#include "host_records.h"

#include <cstdlib>
#include <cstring>

HostFile::HostFile(const std::string& path)
{
    const uint32_t payload = BMP_FILE_RECORD_PATH_OFFSET + uint32_t(path.size()) + 1;
    block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, payload + 4);
    if (!block_) return;
    uint8_t* base = static_cast<uint8_t*>(GlobalLock(block_));
    if (!base) {
        GlobalFree(block_);
        block_ = nullptr;
        return;
    }
    const int32_t length = int32_t(payload);
    std::memcpy(base, &length, 4);
    FileRecord* record = reinterpret_cast<FileRecord*>(base + 4);
    record->hFile = HFILE_ERROR;
    record->lastResult = RESULT_OK;
    std::memcpy(base + 4 + BMP_FILE_RECORD_PATH_OFFSET, path.c_str(), path.size() + 1);
    GlobalUnlock(block_);
}

HostFile::~HostFile()
{
    if (!block_) return;
    uint8_t* base = static_cast<uint8_t*>(GlobalLock(block_));
    if (base) {
        FileRecord* record = reinterpret_cast<FileRecord*>(base + 4);
        // The module leaves the record as it found it (closed); a host that
        // finds a handle there closes it itself.
        if ((uint32_t(record->hFile) & 0xFFFFu) != 0xFFFFu) _lclose(record->hFile);
        GlobalUnlock(block_);
    }
    GlobalFree(block_);
}

int16_t HostFile::lastResult() const
{
    uint8_t* base = static_cast<uint8_t*>(GlobalLock(block_));
    if (!base) return ERR_FILE_IO;
    int16_t code = reinterpret_cast<FileRecord*>(base + 4)->lastResult;
    GlobalUnlock(block_);
    return code;
}

uint32_t widthLimitFor(uint16_t bitCount)
{
    return bitCount == 1 ? uint32_t(BMP_WIDTH_LIMIT_1BIT) : uint32_t(BMP_WIDTH_LIMIT);
}

HostImage::~HostImage()
{
    std::free(pixels_);
}

bool HostImage::create(uint32_t width, uint32_t height, uint16_t bitCount, std::string& why)
{
    // The rectangle's right and bottom are 16-bit, and so is rowBytes.
    if (width == 0 || height == 0) {
        why = "an image needs at least one column and one row";
        return false;
    }
    if (width > 65536 || height > 65536) {
        why = "the descriptor's 16-bit rectangle cannot reach past 65536 columns or rows";
        return false;
    }
    const uint64_t rowBytes = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    if (rowBytes > 0xFFFF) {
        why = "a row of " + std::to_string(rowBytes) + " bytes does not fit the descriptor's 16-bit stride";
        return false;
    }
    const uint64_t total = rowBytes * height;
    if (total > 0x7FFFFFFFu) {
        why = "the image would take " + std::to_string(total) + " bytes, more than this host handles";
        return false;
    }
    pixels_ = static_cast<uint8_t*>(std::calloc(size_t(total) ? size_t(total) : 1, 1));
    if (!pixels_) {
        why = "out of memory for an image of " + std::to_string(total) + " bytes";
        return false;
    }
    header = BITMAPINFOHEADER{};
    header.biSize = 40;
    header.biWidth = int32_t(width);
    header.biHeight = int32_t(height);
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = BI_RGB;
    header.biSizeImage = uint32_t(total);
    std::memset(palette, 0, sizeof palette);
    desc = ImageDescriptor{};
    desc.bits = pixels_;
    desc.rowBytes = uint16_t(rowBytes);
    desc.palette = reinterpret_cast<uint8_t*>(palette);
    desc.header = &header;
    setRect(0, 0, uint16_t(width - 1), uint16_t(height - 1));
    return true;
}

void HostImage::setRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom)
{
    desc.left = left;
    desc.top = top;
    desc.right = right;
    desc.bottom = bottom;
}

void HostImage::setGreyPalette()
{
    const uint32_t count = header.biBitCount <= 8 ? (1u << header.biBitCount) : 0u;
    for (uint32_t k = 0; k < count && k < 256; ++k) {
        const uint8_t grey = uint8_t(count > 1 ? k * 255 / (count - 1) : 0);
        palette[k] = RGBQUAD{grey, grey, grey, 0};
    }
}
