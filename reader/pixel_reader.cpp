// SPDX-License-Identifier: MIT
// pixel_reader.cpp - the sequence of one READBITMAP read: validation, then
// one open for all of it: the headers, the file checks and the tables, the
// seek to the pixel data and the row loop (reader/row_loop.cpp), the palette
// (reader/palette_reader.cpp). The open shares the file with other readers
// and keeps writers out, so the read sees one file from its first byte to its
// last.
// A file the module cannot read correctly is refused here, before a pixel is
// touched: negative widths, a height of -2^31, bit counts the host depth does
// not take, compressions it does not decode, RLE stored top-down, masks cut
// short, a colour table it cannot hold. A seek that fails reads no row.
#include "reader/pixel_reader.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "common/narrowing.h"
#include "common/work_buffer.h"
#include "fileio/file_ops.h"
#include "format/bmp_file_layout.h"
#include "host/image_descriptor.h"
#include "reader/bitmap_header.h"
#include "reader/channel_masks.h"
#include "reader/huffman_1d.h"
#include "reader/palette_reader.h"

namespace {

// The file's row count as the loop sees it: the low 16 bits of |biHeight|.
uint16_t fileRowCount(const BITMAPINFOHEADER* fileHeader)
{
    const int32_t height = fileHeader->biHeight;
    if (height < 0 && height != INT32_MIN) return low16(-height);
    return low16(height);
}

bool hostTakesDepth(uint16_t host, uint16_t depth)
{
    switch (depth) {
    case 1: return host == 1 || host == 8 || host == 24;  // bits, indices or colours
    case 2:
    case 4:
    case 8: return host == 8 || host == 24;  // indices or colours
    case 16:
    case 24:
    case 32:
    case 64: return host == 24;  // colours
    default: return false;       // 0 (JPEG, PNG), 12, ...
    }
}

bool decodable(uint16_t depth, uint32_t compression, uint32_t headerSize)
{
    // In a 64-byte OS/2 2.x header, 3 and 4 are Huffman 1D (1-bit files) and
    // RLE24 (24-bit files).
    if (headerSize == bmpfile::OS2_INFO_HEADER_BYTES && compression == 3) return depth == 1;
    if (headerSize == bmpfile::OS2_INFO_HEADER_BYTES && compression == 4) return depth == 24;
    // 64-bit files are read uncompressed only.
    if (depth == 64) return compression == BI_RGB;
    switch (compression) {
    case BI_RGB: return true;
    case BI_RLE8: return depth == 8;
    case BI_RLE4: return depth == 4;
    // A 24-bit file with bit fields reads as an uncompressed one when its
    // masks are the standard ones (prepareTables looks at them).
    case bmpfile::COMPRESSION_BITFIELDS: return depth == 16 || depth == 24 || depth == 32;
    case bmpfile::COMPRESSION_ALPHABITFIELDS: return depth == 16 || depth == 32;
    default: return false;
    }
}

// The read's tables, in a working buffer of their own.
struct TableBuffer {
    WorkBuffer block;
    ReadTables tables;
    const ReadTables* get() const { return block.data() != nullptr ? &tables : nullptr; }
};

// A 24-bit file with bit fields: its masks, read as a 32-bit file's are,
// must be red 0x00FF0000, green 0x0000FF00 and blue 0x000000FF, the layout
// its bytes have anyway; the rows then read as uncompressed ones. Other
// masks are ERR_BAD_COMPRESSION, masks cut short ERR_BAD_FORMAT.
int16_t checkStandardMasks(HGLOBAL file, const ParsedHeader& header)
{
    ColourMasks masks;
    const int16_t code = readColourMasks(file, &header.info, header.readEnd, &masks);
    if (code != RESULT_OK) return code;
    const bool standard = masks.red == 0x00FF0000u && masks.green == 0x0000FF00u && masks.blue == 0x000000FFu;
    return standard ? int16_t(RESULT_OK) : int16_t(ERR_BAD_COMPRESSION);
}

// With the file open where the header read left it (header.readEnd) and its
// depth and compression accepted: the masks of a 16- or 32-bit file
// (ERR_BAD_FORMAT when cut short) and its channel scales, or the colour table
// of a palette file going into a 24-bit image (the palette reader's code
// when it cannot be had). Nothing for other reads. Each read seeks unless it
// begins where the file stands.
int16_t prepareTables(HGLOBAL file, const ImageDescriptor& image, const ParsedHeader& header, TableBuffer& buffer)
{
    const uint16_t depth = header.info.biBitCount;
    if (depth == 24 && header.info.biCompression == bmpfile::COMPRESSION_BITFIELDS)
        return checkStandardMasks(file, header);
    const bool deep = depth == 16 || depth == 32;
    const bool expanded = depth <= 8 && image.header->biBitCount == 24;
    if (deep) {
        ColourMasks masks;
        const int16_t code = readColourMasks(file, &header.info, header.readEnd, &masks);
        if (code != RESULT_OK) return code;
        if (!buffer.block.allocate(sizeof(PixelScales))) return ERR_NO_MEMORY;
        PixelScales* scales = new (buffer.block.data()) PixelScales;
        setPixelScales(*scales, masks);
        if (depth == 16) setSplitTables16(*scales);
        buffer.tables.scales = scales;
        return RESULT_OK;
    }
    if (!expanded) return RESULT_OK;
    // Cleared: entries past the file's count are black; readColourTable
    // converts the first min(count, 256) of them (zeros where the file ends
    // inside it).
    if (!buffer.block.allocate(EXPANSION_TABLE_BYTES)) return ERR_NO_MEMORY;
    uint8_t* colours = buffer.block.data();
    buffer.tables.colours = colours;
    const int16_t entries = readColourTable(file, header, header.readEnd, colours);
    return entries < 0 ? entries : int16_t(RESULT_OK);
}

// With the file open anywhere: the seek to the pixel data and the row loop.
// An offset the seek cannot take (2 GiB or more), or a seek that fails,
// reads no row and is ERR_FILE_IO: rows taken from the wrong place would be
// headers and palette stored as pixels.
int16_t readPixelData(HGLOBAL file, ImageDescriptor* image, const ParsedHeader& header, const ReadTables* tables,
                      const ProgressRelay& relay)
{
    int16_t result = ERR_FILE_IO;
    const uint32_t offset = header.pixelDataOffset;
    const CopySize copy = copySizeFor(image, &header.info);
    // 24-bit rows go straight into the host only where the file holds them
    // whole: its length tells (an end it cannot tell keeps them in the area).
    uint64_t dataHeld = READ_LENGTH_UNKNOWN;
    if (header.info.biBitCount == 24 && hostRowsAreFileRows(*image, header.info, copy)) {
        const int32_t length = fileSeekEnd(file);
        dataHeld = length >= 0 && uint32_t(length) >= offset ? uint32_t(length) - offset : 0;
    }
    if (offset <= uint32_t(INT32_MAX) && fileSeek(file, int32_t(offset), FILE_BEGIN) == RESULT_OK) {
        result = readRows(file, image, &header.info, copy, tables, relay, dataHeld);
    }
    return result;
}

// With the file open at its start: the headers, the test that the file
// suits the host image, the tables the rows need and the rows. *header is
// handed on for the palette.
int16_t readHeadersAndRows(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay, ParsedHeader& header)
{
    int16_t result = parseBitmapHeader(file, &header);
    if (result == RESULT_OK) result = checkFileSuitsHost(image, &header.info);
    // The tables live for the rows only, not beside the palette reader's.
    TableBuffer tables;
    if (result == RESULT_OK) result = prepareTables(file, *image, header, tables);
    if (result == RESULT_OK) result = readPixelData(file, image, header, tables.get(), relay);
    return result;
}

// With the file open at its start: the whole read after validation, the
// palette for the host last.
int16_t readOpenFile(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay)
{
    ParsedHeader header;
    const int16_t result = readHeadersAndRows(file, image, relay, header);
    if (result != RESULT_OK) return result;
    // readPalette's errors reach the host only through paletteEntries.
    image->paletteEntries = image->palette != nullptr ? readPalette(file, header, image->palette) : int16_t(0);
    image->flags = uint8_t(image->flags & ~1u);
    return RESULT_OK;
}

}  // namespace

uint64_t fileRowBytes(const BITMAPINFOHEADER* fileHeader)
{
    if (fileHeader->biWidth < 0) return 0;
    const uint64_t bits = uint64_t(uint32_t(fileHeader->biWidth)) * fileHeader->biBitCount;
    return ((bits + 31) / 32) * 4;
}

CopySize copySizeFor(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader)
{
    // Validation has put left <= right and top <= bottom, both below 32768.
    const uint16_t rectWidth = uint16_t(image->right - image->left + 1);
    const uint16_t rectHeight = uint16_t(image->bottom - image->top + 1);

    // Widths up to 65535 count by their low 16 bits; a wider file would wrap
    // to a small number, so it keeps its whole width (the rectangle is then
    // always the smaller).
    const int32_t width = fileHeader->biWidth;
    const uint32_t fileWidth = width > 0xFFFF ? uint32_t(width) : uint32_t(low16(width));
    const uint16_t rows = fileRowCount(fileHeader);
    CopySize copy;
    copy.width = fileWidth < rectWidth ? uint16_t(fileWidth) : rectWidth;
    copy.height = rows < rectHeight ? rows : rectHeight;
    return copy;
}

int16_t checkFileSuitsHost(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader)
{
    if (fileHeader->biWidth < 0) return ERR_BAD_FORMAT;
    if (fileHeader->biHeight == INT32_MIN) return ERR_BAD_FORMAT;  // no magnitude in 32 bits

    const uint16_t depth = fileHeader->biBitCount;
    const uint16_t host = image->header->biBitCount;
    if (!hostTakesDepth(host, depth)) return ERR_BAD_DEPTH;

    const uint32_t compression = fileHeader->biCompression;
    if (!decodable(depth, compression, fileHeader->biSize)) return ERR_BAD_COMPRESSION;

    const bool os2 = fileHeader->biSize == bmpfile::OS2_INFO_HEADER_BYTES;
    const bool huffman = os2 && compression == 3;
    const bool rle24 = os2 && compression == 4;
    if (compression == BI_RLE8 || compression == BI_RLE4 || rle24 || huffman) {
        // Compressed rows are stored bottom-up by definition of the formats.
        if (fileHeader->biHeight < 0) return ERR_BAD_COMPRESSION;
    }
    if (compression == BI_RLE8 || compression == BI_RLE4 || rle24) {
        // Rows of the decoders' signed 16-bit width (RLE4: two pixels a
        // byte); RLE24 rows of as many bytes as the others' (10921 pixels).
        const uint64_t capacity = compression == BI_RLE4 ? 2 * fileRowBytes(fileHeader) : fileRowBytes(fileHeader);
        if (capacity > RLE_CAPACITY_LIMIT) return ERR_BAD_FORMAT;
    }
    if (huffman && uint32_t(fileHeader->biWidth) > HUFFMAN_WIDTH_LIMIT) return ERR_BAD_FORMAT;
    return RESULT_OK;
}

int16_t readBitmapInto(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay)
{
    int16_t result = validateImageAccepting1Bit(image);
    if (result != RESULT_OK) return result;
    // A null bits passes validation untested; there is nothing to read into.
    if (image->bits == nullptr) return ERR_BAD_REGION;
    if (!rectangleInsideStride(*image)) return ERR_BAD_REGION;

    // The read's one open. Its close is the work's last file operation and
    // leaves its outcome in lastResult; the read's result is decided before.
    if (fileOpenForWork(file, FILE_MODE_READ_SHARED) < 0) return ERR_OPEN_FAILED;
    result = readOpenFile(file, image, relay);
    fileClose(file);
    return result;
}
