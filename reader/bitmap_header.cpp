// bitmap_header.cpp - the module's one parser of BMP headers.
// Reads the 14-byte file header and the next 40 bytes from the start of the
// file, turns a core header (size <= 12) or an info header (size >= 13) into
// one BITMAPINFOHEADER with defaults, and leaves the header-derived offsets
// and counts in moduleState. Depth and compression are judged by the callers.
// Bad input: no "BM" signature or fewer than 40 bytes behind the file header
// is ERR_BAD_FORMAT; any header size, width or height passes, and the size
// default is computed so that no value a file holds can overflow.
#include "reader/bitmap_header.h"

#include <cstring>

#include "fileio/file_ops.h"
#include "host/le_fields.h"
#include "host/module_state.h"

namespace {

constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM", little-endian
constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t HEADER_READ_BYTES = 40;  // always read, whatever the size says
constexpr uint32_t CORE_HEADER_MAX = 12;    // header sizes up to this are core headers
constexpr uint32_t INFO_HEADER_BYTES = 40;

// File header fields, from the file's start.
constexpr size_t AT_BF_TYPE = 0;
constexpr size_t AT_BF_OFF_BITS = 10;

// Core header fields, from the bitmap header's start.
constexpr size_t AT_BC_WIDTH = 4;
constexpr size_t AT_BC_HEIGHT = 6;
constexpr size_t AT_BC_PLANES = 8;
constexpr size_t AT_BC_BIT_COUNT = 10;

void takeInfoHeader(const uint8_t* at, BITMAPINFOHEADER* header)
{
    header->biSize = readLE32(at + 0);
    header->biWidth = int32_t(readLE32(at + 4));
    header->biHeight = int32_t(readLE32(at + 8));
    header->biPlanes = readLE16(at + 12);
    header->biBitCount = readLE16(at + 14);
    header->biCompression = readLE32(at + 16);
    header->biSizeImage = readLE32(at + 20);
    header->biXPelsPerMeter = int32_t(readLE32(at + 24));
    header->biYPelsPerMeter = int32_t(readLE32(at + 28));
    header->biClrUsed = readLE32(at + 32);
    header->biClrImportant = readLE32(at + 36);
}

void takeCoreHeader(const uint8_t* at, BITMAPINFOHEADER* header)
{
    header->biSize = INFO_HEADER_BYTES;
    header->biWidth = int32_t(readLE16(at + AT_BC_WIDTH));
    header->biHeight = int32_t(readLE16(at + AT_BC_HEIGHT));
    header->biPlanes = readLE16(at + AT_BC_PLANES);
    header->biBitCount = readLE16(at + AT_BC_BIT_COUNT);
    header->biCompression = BI_RGB;
}

// ((bitCount * width + 31) / 32) * height * 4 as the 32-bit two's-complement
// wrap: the row's dwords in 64 bits (truncating toward zero like the signed
// formula), the products modulo 2^32 in unsigned arithmetic.
uint32_t defaultSizeImage(uint16_t bitCount, int32_t width, int32_t height)
{
    const int64_t rowDwords = (int64_t(bitCount) * int64_t(width) + 31) / 32;
    return uint32_t(uint64_t(rowDwords)) * uint32_t(height) * 4u;
}

void applyDefaults(BITMAPINFOHEADER* header)
{
    if (header->biClrUsed == 0) {
        header->biClrUsed = header->biBitCount == 24 ? 0u : 1u << (header->biBitCount % 32u);
    }
    if (header->biClrImportant == 0) header->biClrImportant = header->biClrUsed;
    if (header->biSizeImage == 0) {
        header->biSizeImage = defaultSizeImage(header->biBitCount, header->biWidth, header->biHeight);
    }
}

}  // namespace

int16_t readBitmapHeader(HGLOBAL file, BITMAPINFOHEADER* header)
{
    const int16_t opened = fileOpenForWork(file, FILE_MODE_READ);
    if (opened < 0) return ERR_OPEN_FAILED;

    // Zeroed, so bytes a short read did not deliver never decide anything.
    uint8_t fileHeader[FILE_HEADER_BYTES] = {};
    fileRead(file, fileHeader, FILE_HEADER_BYTES);
    if (readLE16(fileHeader + AT_BF_TYPE) != BMP_SIGNATURE) {
        fileClose(file);
        return ERR_BAD_FORMAT;
    }
    moduleState.pixelDataOffset = readLE32(fileHeader + AT_BF_OFF_BITS);

    uint8_t bitmapHeader[HEADER_READ_BYTES] = {};
    if (fileRead(file, bitmapHeader, HEADER_READ_BYTES) != int16_t(HEADER_READ_BYTES)) {
        fileClose(file);
        return ERR_BAD_FORMAT;
    }

    std::memset(header, 0, sizeof *header);
    const uint32_t headerSize = readLE32(bitmapHeader);
    if (headerSize > CORE_HEADER_MAX) {
        moduleState.hasInfoHeader = 1;
        takeInfoHeader(bitmapHeader, header);
    } else {
        moduleState.hasInfoHeader = 0;
        takeCoreHeader(bitmapHeader, header);
    }
    applyDefaults(header);

    moduleState.paletteOffset = headerSize + FILE_HEADER_BYTES;
    moduleState.paletteCount = uint16_t(header->biClrUsed);
    fileClose(file);
    return opened;
}
