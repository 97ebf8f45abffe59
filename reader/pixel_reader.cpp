// pixel_reader.cpp - the sequence of one READBITMAP read: validation, header,
// open, copy sizes, the file checks, the seek to the pixel data, the row loop
// (reader/row_loop.cpp), close and palette (reader/palette_reader.cpp).
// A file the module cannot read correctly is refused here, before a pixel is
// touched: negative widths, a height of -2^31, unsupported bit counts, RLE on
// the wrong depth or stored top-down. A seek that fails reads no row.
#include "reader/pixel_reader.h"

#include <cstdint>

#include "fileio/file_ops.h"
#include "host/image_descriptor.h"
#include "host/module_state.h"
#include "host/narrowing.h"
#include "reader/bitmap_header.h"
#include "reader/palette_reader.h"

namespace {

// The file's row count as the loop sees it: the low 16 bits of |biHeight|.
uint16_t fileRowCount(const BITMAPINFOHEADER* fileHeader)
{
    const int32_t height = fileHeader->biHeight;
    if (height < 0 && height != INT32_MIN) return low16(-height);
    return low16(height);
}

}  // namespace

uint64_t fileRowBytes(const BITMAPINFOHEADER* fileHeader)
{
    if (fileHeader->biWidth < 0) return 0;
    const uint64_t bits = uint64_t(uint32_t(fileHeader->biWidth)) * fileHeader->biBitCount;
    return ((bits + 31) / 32) * 4;
}

void setCopySizes(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader)
{
    // Validation has put left <= right and top <= bottom, both below 32768.
    const uint16_t rectWidth = uint16_t(image->right - image->left + 1);
    const uint16_t rectHeight = uint16_t(image->bottom - image->top + 1);

    // Widths up to 65535 count by their low 16 bits; a wider file would wrap
    // to a small number, so it keeps its whole width (the rectangle is then
    // always the smaller).
    const int32_t width = fileHeader->biWidth;
    const uint32_t fileWidth = width > 0xFFFF ? uint32_t(width) : uint32_t(low16(width));
    moduleState.copyWidth = fileWidth < rectWidth ? uint16_t(fileWidth) : rectWidth;

    const uint16_t rows = fileRowCount(fileHeader);
    moduleState.copyHeight = rows < rectHeight ? rows : rectHeight;
}

int16_t checkFileDepth(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader)
{
    if (fileHeader->biWidth < 0) return ERR_BAD_FORMAT;
    if (fileHeader->biHeight == INT32_MIN) return ERR_BAD_FORMAT;   // no magnitude in 32 bits

    const uint16_t depth = fileHeader->biBitCount;
    const uint16_t host = image->header->biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return ERR_BAD_DEPTH;
    // A 4-bit file may fill an 8-bit image; otherwise the depths are equal.
    if (host != depth && host != uint16_t(2u * depth)) return ERR_BAD_DEPTH;

    const uint32_t compression = fileHeader->biCompression;
    if (compression == BI_RLE8 && depth != 8) return ERR_BAD_COMPRESSION;
    if (compression == BI_RLE4 && depth != 4) return ERR_BAD_COMPRESSION;

    // 4- and 8-bit files with any compression but 0 are decoded as RLE.
    if ((depth == 4 || depth == 8) && compression != BI_RGB) {
        // RLE rows are stored bottom-up by definition of the format.
        if (fileHeader->biHeight < 0) return ERR_BAD_COMPRESSION;
        const uint64_t capacity = depth == 8 ? fileRowBytes(fileHeader) : 2 * fileRowBytes(fileHeader);
        if (capacity > RLE_CAPACITY_LIMIT) return ERR_BAD_FORMAT;
    }
    return RESULT_OK;
}

int16_t readPixels(HGLOBAL file, ImageDescriptor* image)
{
    int16_t result = validateImageLenient(image);
    if (result != RESULT_OK) return result;
    // A null bits passes validation untested; there is nothing to read into.
    if (image->bits == nullptr) return ERR_BAD_REGION;
    if (!rectangleInsideStride(*image)) return ERR_BAD_REGION;

    BITMAPINFOHEADER fileHeader;
    result = readBitmapHeader(file, &fileHeader);
    if (result != RESULT_OK) return result;

    if (fileOpenForWork(file, FILE_MODE_READ) < 0) return ERR_OPEN_FAILED;

    setCopySizes(image, &fileHeader);
    result = checkFileDepth(image, &fileHeader);
    if (result == RESULT_OK) {
        // An offset the seek cannot take (2 GiB or more), or a seek that
        // fails, reads no row: rows taken from the wrong place would be
        // headers and palette stored as pixels.
        const uint32_t offset = moduleState.pixelDataOffset;
        if (offset <= uint32_t(INT32_MAX) && fileSeek(file, int32_t(offset), FILE_BEGIN) == RESULT_OK) {
            result = readRows(file, image, &fileHeader);
        }
    }
    fileClose(file);
    if (result != RESULT_OK) return result;

    // readPalette's errors reach the host only through paletteEntries.
    image->paletteEntries = image->palette != nullptr ? readPalette(file, image->palette) : int16_t(0);
    image->flags = uint8_t(image->flags & ~1u);
    return RESULT_OK;
}
