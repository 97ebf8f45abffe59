// SPDX-License-Identifier: MIT
// pixel_reader.cpp - the sequence of one READBITMAP read: validation, then
// one open for all of it: the headers, the file's kind and its checks
// (reader/file_kind.cpp), the tables, the seek to the pixel data and the row
// loop (reader/row_loop.cpp), the palette (reader/palette_reader.cpp). The
// open shares the file with other readers and keeps writers out, so the read
// sees one file from its first byte to its last.
// A file the module cannot read correctly is refused here, by its kind,
// before a pixel is touched: negative widths, a height of -2^31, bit counts
// the host depth does not take, compressions it does not decode, RLE stored
// top-down, masks cut short, a colour table it cannot hold. A seek that fails
// reads no row.
#include "reader/pixel_reader.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "common/narrowing.h"
#include "common/work_buffer.h"
#include "decode/palette_expansion.h"
#include "fileio/file_ops.h"
#include "host/image_descriptor.h"
#include "reader/bitmap_header.h"
#include "reader/channel_masks.h"
#include "reader/file_kind.h"
#include "reader/palette_reader.h"
#include "reader/row_kinds.h"
#include "reader/row_loop.h"
#include "reader/row_plan.h"

namespace {

// The file's row count as the loop sees it: the low 16 bits of |biHeight|.
uint16_t fileRowCount(const BITMAPINFOHEADER* fileHeader)
{
    const int32_t height = fileHeader->biHeight;
    if (height < 0 && height != INT32_MIN) return low16(-height);
    return low16(height);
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
    const int16_t code = readColourMasks(file, FileKind::Bits24Masks, header.readEnd, &masks);
    if (code != RESULT_OK) return code;
    const bool standard = masks.red == 0x00FF0000u && masks.green == 0x0000FF00u && masks.blue == 0x000000FFu;
    return standard ? int16_t(RESULT_OK) : int16_t(ERR_BAD_COMPRESSION);
}

// The masks of a kind with channels (ERR_BAD_FORMAT when cut short) turned
// into its channel scales, with the split tables of 16-bit pixels.
int16_t prepareScales(HGLOBAL file, FileKind kind, uint16_t pixelBits, const ParsedHeader& header, TableBuffer& buffer)
{
    ColourMasks masks;
    const int16_t code = readColourMasks(file, kind, header.readEnd, &masks);
    if (code != RESULT_OK) return code;
    if (!buffer.block.allocate(sizeof(PixelScales))) return ERR_NO_MEMORY;
    PixelScales* scales = new (buffer.block.data()) PixelScales;
    setPixelScales(*scales, masks);
    if (pixelBits == 16) setSplitTables16(*scales);
    buffer.tables.scales = scales;
    return RESULT_OK;
}

// The colour table of a palette kind going into a 24-bit image (the palette
// reader's code when it cannot be had). Cleared: entries past the file's
// count are black; readColourTable converts the first min(count, 256) of
// them (zeros where the file ends inside it).
int16_t prepareColours(HGLOBAL file, const ParsedHeader& header, TableBuffer& buffer)
{
    if (!buffer.block.allocate(EXPANSION_TABLE_BYTES)) return ERR_NO_MEMORY;
    uint8_t* colours = buffer.block.data();
    buffer.tables.colours = colours;
    const int16_t entries = readColourTable(file, header, header.readEnd, colours);
    return entries < 0 ? entries : int16_t(RESULT_OK);
}

// With the file open where the header read left it (header.readEnd) and its
// kind accepted for the host: the tables the row kind's rows need. A 24-bit
// file with bit fields needs none, but its masks must be the standard ones.
// Each read seeks unless it begins where the file stands.
int16_t prepareTables(HGLOBAL file, const ParsedHeader& header, FileKind kind, RowKind rowKind, TableBuffer& buffer)
{
    if (kind == FileKind::Bits24Masks) return checkStandardMasks(file, header);
    const RowKindEntry& entry = rowKindEntry(rowKind);
    switch (entry.tables) {
    case RowTables::None: return RESULT_OK;
    case RowTables::Colours: return prepareColours(file, header, buffer);
    case RowTables::Scales: return prepareScales(file, kind, entry.pixelBits, header, buffer);
    }
    return RESULT_OK;
}

// With the file open anywhere: the seek to the pixel data and the row loop.
// An offset the seek cannot take (2 GiB or more), or a seek that fails,
// reads no row and is ERR_FILE_IO: rows taken from the wrong place would be
// headers and palette stored as pixels.
int16_t readPixelData(HGLOBAL file, ImageDescriptor* image, const ParsedHeader& header, RowSource& source,
                      const ProgressRelay& relay)
{
    int16_t result = ERR_FILE_IO;
    const uint32_t offset = header.pixelDataOffset;
    // 24-bit rows go straight into the host only where the file holds them
    // whole: its length tells (an end it cannot tell keeps them in the area).
    if (source.rowKind == RowKind::Bits24 && hostRowsAreFileRows(*image, header.info, source.rowKind, source.copy)) {
        const int32_t length = fileSeekEnd(file);
        source.dataHeld = length >= 0 && uint32_t(length) >= offset ? uint32_t(length) - offset : 0;
    }
    if (offset <= uint32_t(INT32_MAX) && fileSeek(file, int32_t(offset), FILE_BEGIN) == RESULT_OK) {
        result = readRows(file, image, source, relay);
    }
    return result;
}

// With the file open at its start: the headers, the file's kind and the
// test that it suits the host image, the row kind of the pairing, the tables
// its rows need and the rows. *header is handed on for the palette.
int16_t readHeadersAndRows(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay, CpuFeaturesQuery features,
                           ParsedHeader& header)
{
    const uint16_t hostBits = image->header->biBitCount;
    int16_t result = parseBitmapHeader(file, &header);
    const FileClass fileClass = classifyFile(header.info);
    if (result == RESULT_OK) result = readCodeFor(fileClass, hostBits);
    if (result != RESULT_OK) return result;
    const RowKind rowKind = rowKindOf(fileClass.kind, hostBits);
    // The tables live for the rows only, not beside the palette reader's.
    TableBuffer tables;
    result = prepareTables(file, header, fileClass.kind, rowKind, tables);
    if (result != RESULT_OK) return result;
    RowSource source{&header.info, fileClass.kind, rowKind, copySizeFor(image, &header.info), tables.get(), features};
    return readPixelData(file, image, header, source, relay);
}

// With the file open at its start: the whole read after validation, the
// palette for the host last.
int16_t readOpenFile(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay, CpuFeaturesQuery features)
{
    ParsedHeader header;
    const int16_t result = readHeadersAndRows(file, image, relay, features, header);
    if (result != RESULT_OK) return result;
    // readPalette's errors reach the host only through paletteEntries.
    image->paletteEntries = image->palette != nullptr ? readPalette(file, header, image->palette) : int16_t(0);
    image->flags = uint8_t(image->flags & ~1u);
    return RESULT_OK;
}

}  // namespace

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

int16_t readBitmapInto(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay, CpuFeaturesQuery features)
{
    int16_t result = validateImageAccepting1Bit(image);
    if (result != RESULT_OK) return result;
    // A null bits passes validation untested; there is nothing to read into.
    if (image->bits == nullptr) return ERR_BAD_REGION;
    if (!rectangleInsideStride(*image)) return ERR_BAD_REGION;

    // The read's one open. Its close is the work's last file operation and
    // leaves its outcome in lastResult; the read's result is decided before.
    if (fileOpenForWork(file, FILE_MODE_READ_SHARED) < 0) return ERR_OPEN_FAILED;
    result = readOpenFile(file, image, relay, features);
    fileClose(file);
    return result;
}
