// SPDX-License-Identifier: MIT
// bitmap_header.cpp - both header kinds into one BITMAPINFOHEADER. The bytes
// are read into a zeroed buffer, so what a short file does not hold reads as
// 0; a file is refused only when it ends before the header bytes its kind
// needs (headerBytesNeeded). An info header's bytes past a declared size
// below 40 are taken as 0 too (they are the palette or pixels behind it); a
// core header's fields are widened and the info header's defaults filled
// in, the size default computed so that no value a file holds can overflow.
#include "reader/bitmap_header.h"

#include <cstring>

#include "fileio/file_ops.h"
#include "format/bmp_file_layout.h"
#include "format/le_fields.h"

namespace {

using namespace bmpfile;

// Always asked for behind the file header, whatever the size field says.
constexpr uint32_t HEADER_READ_BYTES = INFO_HEADER_BYTES;
static_assert(FILE_HEADER_BYTES + HEADER_READ_BYTES == HEADERS_READ_BYTES, "the headers' read asks for 54 bytes");
// The bitmap header's size field: a file must hold it whole.
constexpr uint32_t SIZE_FIELD_BYTES = 4;

// Bytes of the bitmap header a file must hold for its kind: the 12 of a
// core header (a size up to 12), min(size, 40) of an info header. Fields
// past them read as 0.
uint32_t headerBytesNeeded(uint32_t headerSize)
{
    if (headerSize <= CORE_HEADER_MAX) return CORE_HEADER_BYTES;
    return headerSize < HEADER_READ_BYTES ? headerSize : HEADER_READ_BYTES;
}

void takeInfoHeader(const uint8_t* bytes, BITMAPINFOHEADER* header)
{
    header->biSize = readLE32(bytes + at::biSize);
    header->biWidth = int32_t(readLE32(bytes + at::biWidth));
    header->biHeight = int32_t(readLE32(bytes + at::biHeight));
    header->biPlanes = readLE16(bytes + at::biPlanes);
    header->biBitCount = readLE16(bytes + at::biBitCount);
    header->biCompression = readLE32(bytes + at::biCompression);
    header->biSizeImage = readLE32(bytes + at::biSizeImage);
    header->biXPelsPerMeter = int32_t(readLE32(bytes + at::biXPelsPerMeter));
    header->biYPelsPerMeter = int32_t(readLE32(bytes + at::biYPelsPerMeter));
    header->biClrUsed = readLE32(bytes + at::biClrUsed);
    header->biClrImportant = readLE32(bytes + at::biClrImportant);
}

void takeCoreHeader(const uint8_t* bytes, BITMAPINFOHEADER* header)
{
    header->biSize = INFO_HEADER_BYTES;
    header->biWidth = int32_t(readLE16(bytes + at::bcWidth));
    header->biHeight = int32_t(readLE16(bytes + at::bcHeight));
    header->biPlanes = readLE16(bytes + at::bcPlanes);
    header->biBitCount = readLE16(bytes + at::bcBitCount);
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

int16_t parseBitmapHeader(HGLOBAL file, ParsedHeader* parsed)
{
    std::memset(parsed, 0, sizeof *parsed);
    // Both headers in one read. Zeroed, so bytes a short read did not
    // deliver never decide anything: they read as 0.
    uint8_t bytes[HEADERS_READ_BYTES] = {};
    const int32_t answer = fileRead(file, bytes, sizeof bytes);
    const uint32_t got = answer > 0 ? uint32_t(answer) : 0u;  // at most 54; a failed read holds nothing
    const uint8_t* fileHeader = bytes;
    uint8_t* bitmapHeader = bytes + FILE_HEADER_BYTES;
    if (readLE16(fileHeader + at::bfType) != SIGNATURE) return ERR_BAD_FORMAT;
    if (got < FILE_HEADER_BYTES + SIZE_FIELD_BYTES) return ERR_BAD_FORMAT;
    const uint32_t headerSize = readLE32(bitmapHeader + at::biSize);
    if (got < FILE_HEADER_BYTES + headerBytesNeeded(headerSize)) return ERR_BAD_FORMAT;

    BITMAPINFOHEADER* header = &parsed->info;
    if (headerSize > CORE_HEADER_MAX) {
        parsed->entryBytes = INFO_ENTRY_BYTES;
        // A header shorter than 40 bytes (the 16-byte OS/2 2.x one, say) has
        // no later fields: the bytes behind it are its palette or pixels, so
        // they read as 0, never as a compression or a colour count.
        if (headerSize < HEADER_READ_BYTES) {
            std::memset(bitmapHeader + headerSize, 0, HEADER_READ_BYTES - headerSize);
        }
        takeInfoHeader(bitmapHeader, header);
    } else {
        parsed->entryBytes = CORE_ENTRY_BYTES;
        takeCoreHeader(bitmapHeader, header);
    }
    applyDefaults(header);

    parsed->pixelDataOffset = readLE32(fileHeader + at::bfOffBits);
    parsed->paletteOffset = headerSize + FILE_HEADER_BYTES;
    parsed->paletteCount = uint16_t(header->biClrUsed);
    parsed->readEnd = got;
    return RESULT_OK;
}

int16_t readBitmapHeader(HGLOBAL file, ParsedHeader* parsed)
{
    const int16_t opened = fileOpenForWork(file, FILE_MODE_READ_SHARED);
    if (opened < 0) {
        std::memset(parsed, 0, sizeof *parsed);
        return ERR_OPEN_FAILED;
    }
    const int16_t code = parseBitmapHeader(file, parsed);
    fileClose(file);
    return code != RESULT_OK ? code : opened;
}
