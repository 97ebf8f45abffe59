// SPDX-License-Identifier: MIT
// bmp_writer.cpp - a rectangle of a 1-, 8- or 24-bit host image as an
// uncompressed BMP file: zeroed placeholder headers, the host's palette, the
// rows bottom-up through a staging area, then the final headers.
// Validation, addressing and the bit routines live in host/ and raster/; the
// file operations in fileio/; the new file beside the target and its move
// into the target's place in replacement_file.cpp. A descriptor that fails
// validation, or lacks the pixel buffer or palette it needs, touches no
// file; a target that cannot be replaced is refused before anything is
// written; every failed operation after that (the flush, the close and the
// move included) and a cancel remove the new file and leave the target as
// it was.
#include "writer/bmp_writer.h"

#include <cassert>

#include "common/narrowing.h"
#include "common/work_buffer.h"
#include "fileio/file_ops.h"
#include "format/bmp_file_layout.h"
#include "format/le_fields.h"
#include "host/image_descriptor.h"
#include "host/progress_relay.h"
#include "raster/row_primitives.h"
#include "writer/replacement_file.h"

namespace {

using namespace bmpfile;

constexpr uint32_t PALETTE_ENTRY_BYTES = INFO_ENTRY_BYTES;

// Entries written for a depth: 2 or 256, none for 24 bits.
int16_t colorCountFor(uint16_t bitCount)
{
    if (bitCount == 24) return 0;
    return int16_t(1 << bitCount);
}

// Bytes of one rectangle row as the host holds it.
uint32_t hostRowBytesFor(uint16_t copyWidth, uint16_t bitCount)
{
    if (bitCount == 1) return (uint32_t(copyWidth) + 7) / 8;
    return uint32_t(bitCount / 8) * copyWidth;
}

int16_t writeWhole(HGLOBAL file, const uint8_t* bytes, uint32_t count)
{
    if (fileWrite(file, bytes, count) < 0) return ERR_WRITE_FAILED;
    return RESULT_OK;
}

int16_t writePlaceholders(HGLOBAL file)
{
    uint8_t fileHeader[FILE_HEADER_BYTES];
    uint8_t infoHeader[INFO_HEADER_BYTES];
    fillBytes(fileHeader, 0, FILE_HEADER_BYTES);
    fillBytes(infoHeader, 0, INFO_HEADER_BYTES);
    int16_t code = writeWhole(file, fileHeader, FILE_HEADER_BYTES);
    if (code != RESULT_OK) return code;
    return writeWhole(file, infoHeader, INFO_HEADER_BYTES);
}

// The real headers over the placeholders; bfSize is where the rows ended.
int16_t writeFinalHeaders(HGLOBAL file, const ImageDescriptor& image, CopySize copy, int16_t colorCount)
{
    uint8_t fileHeader[FILE_HEADER_BYTES];
    uint8_t infoHeader[INFO_HEADER_BYTES];
    fillBytes(fileHeader, 0, FILE_HEADER_BYTES);
    fillBytes(infoHeader, 0, INFO_HEADER_BYTES);

    const uint32_t colors = low16(int32_t(colorCount));
    uint32_t offBits = HEADERS_BYTES + PALETTE_ENTRY_BYTES * colors;
    writeLE32(infoHeader + at::biSize, INFO_HEADER_BYTES);
    writeLE32(infoHeader + at::biWidth, copy.width);
    writeLE32(infoHeader + at::biHeight, copy.height);
    writeLE16(infoHeader + at::biPlanes, 1);
    writeLE16(infoHeader + at::biBitCount, image.header->biBitCount);
    writeLE32(infoHeader + at::biCompression, BI_RGB);
    writeLE32(infoHeader + at::biClrUsed, colors);
    writeLE32(infoHeader + at::biClrImportant, colors);
    writeLE32(fileHeader + at::bfOffBits, offBits);
    writeLE16(fileHeader + at::bfType, SIGNATURE);

    int32_t end = fileTell(file);
    if (end < 0) return ERR_WRITE_FAILED;
    writeLE32(fileHeader + at::bfSize, uint32_t(end));
    writeLE32(infoHeader + at::biSizeImage, uint32_t(end) - offBits);

    if (fileSeek(file, 0, FILE_BEGIN) != RESULT_OK) return ERR_WRITE_FAILED;
    int16_t code = writeWhole(file, fileHeader, FILE_HEADER_BYTES);
    if (code != RESULT_OK) return code;
    return writeWhole(file, infoHeader, INFO_HEADER_BYTES);
}

// Rows whose host bytes are already the file's bytes, one row after the
// other in the file's order: no pad to add (8- and 24-bit rows of a multiple
// of 4 bytes, 1-bit rows of whole bytes from a byte boundary), a stride of
// exactly one row (so the rectangle spans the whole stride, from column 0),
// and the picture's rows bottom-up in memory (a top-down host image holds
// them the other way round).
bool rowsAreFileBytes(const ImageDescriptor& image, CopySize copy, uint32_t hostRowBytes, uint32_t fileRowBytes)
{
    if (image.header->biBitCount == 1 && ((image.left & 7u) != 0 || (copy.width & 7u) != 0)) return false;
    if (hostRowBytes != fileRowBytes || image.rowBytes != fileRowBytes) return false;
    const uint8_t* lowest = hostPixelAddress(image, image.bottom, image.left);
    const uint8_t* highest = hostPixelAddress(image, image.top, image.left);
    return highest >= lowest && uint32_t(highest - lowest) == uint32_t(image.bottom - image.top) * fileRowBytes;
}

// Such rows go out straight from the host's buffer, rowsPerWrite of them a
// write, as the staging area would have sent them; each row's progress is
// reported before the write that takes it.
int16_t writeRowsInPlace(HGLOBAL file, const ImageDescriptor& image, CopySize copy, uint32_t fileRowBytes,
                         uint32_t rowsPerWrite, const ProgressRelay& relay)
{
    const uint16_t copyHeight = copy.height;
    uint32_t rowsLeft = copyHeight;
    while (rowsLeft > 0) {
        const uint32_t rows = rowsLeft < rowsPerWrite ? rowsLeft : rowsPerWrite;
        for (uint32_t k = 0; k < rows; ++k) {
            const uint32_t left = rowsLeft - k;
            const uint32_t percent = (uint32_t(copyHeight) * 100 - left * 100) / copyHeight;
            if (relay.cancelled(int16_t(percent))) return ERR_CANCELLED;
        }
        // The block's first row is its lowest in the picture; the rows above
        // it follow at rising addresses, a stride apart.
        const uint32_t y = uint32_t(image.bottom) - (uint32_t(copyHeight) - rowsLeft);
        const uint8_t* block = hostPixelAddress(image, y, image.left);
        if (fileWrite(file, block, rows * fileRowBytes) < 0) return ERR_WRITE_FAILED;
        rowsLeft -= rows;
    }
    return RESULT_OK;
}

// A target that is there must be a file the save can replace: not a
// folder, not read-only (a write open would not tell under every system:
// some let an administrator's open through), held by no other handle (an
// exclusive open tells). RESULT_OK, also for a path where nothing is, or
// ERR_ACCESS_DENIED.
int16_t checkReplaceable(HGLOBAL file)
{
    const uint32_t attributes = fileAttributes(file);
    if (attributes == INVALID_FILE_ATTRIBUTES) return RESULT_OK;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return ERR_ACCESS_DENIED;
    return fileProbe(file, FILE_MODE_READWRITE);
}

}  // namespace

int16_t writePalette(HGLOBAL file, const ImageDescriptor* image, int16_t* colorCount)
{
    int16_t count = colorCountFor(image->header->biBitCount);
    *colorCount = count;
    if (count == 0) return RESULT_OK;
    if (image->palette == nullptr) return ERR_BAD_REGION;
    return writeWhole(file, image->palette, PALETTE_ENTRY_BYTES * uint32_t(count));
}

int16_t writeContents(HGLOBAL file, const ImageDescriptor& image, const ProgressRelay& relay)
{
    // The whole rectangle; validation has put it in order.
    const CopySize copy{uint16_t(image.right - image.left + 1), uint16_t(image.bottom - image.top + 1)};
    int16_t code = writePlaceholders(file);
    int16_t colorCount = 0;
    if (code == RESULT_OK && fileSeek(file, HEADERS_BYTES, FILE_BEGIN) != RESULT_OK) code = ERR_WRITE_FAILED;
    if (code == RESULT_OK) code = writePalette(file, &image, &colorCount);
    if (code == RESULT_OK) code = writeRows(file, &image, copy, relay);
    if (code == RESULT_OK) code = writeFinalHeaders(file, image, copy, colorCount);
    return code;
}

int16_t writeRows(HGLOBAL file, const ImageDescriptor* image, CopySize copy, const ProgressRelay& relay)
{
    const uint16_t bitCount = image->header->biBitCount;
    const uint16_t copyWidth = copy.width;
    const uint16_t copyHeight = copy.height;
    const uint32_t hostRowBytes = hostRowBytesFor(copyWidth, bitCount);
    const uint32_t fileRowBytes = ((uint32_t(copyWidth) * bitCount + 31) / 32) * 4;
    // Validation keeps every row within the staging area; a row that is not
    // would overrun it.
    if (fileRowBytes > STAGING_BYTES || hostRowBytes > fileRowBytes) return ERR_BAD_REGION;

    // Whole rows only, and no room for rows the rectangle does not have.
    uint32_t rowsStaged = STAGING_BYTES / fileRowBytes;
    if (rowsStaged > copyHeight) rowsStaged = copyHeight;
    if (rowsStaged == 0) rowsStaged = 1;
    if (rowsAreFileBytes(*image, copy, hostRowBytes, fileRowBytes))
        return writeRowsInPlace(file, *image, copy, fileRowBytes, rowsStaged, relay);
    const uint32_t stagingBytes = rowsStaged * fileRowBytes;
    const uint32_t bufferBytes = stagingBytes + ROW_AREA_SLACK;
    WorkBuffer buffer;
    if (!buffer.allocate(bufferBytes)) return ERR_NO_MEMORY;
    // Each file row is made in place in the staging area: the host's bytes,
    // then its pad.
    uint8_t* const stagingArea = buffer.data();
    const uint32_t padBytes = fileRowBytes - hostRowBytes;

    // Wider than 16 bits: a rectangle can hold 32768 rows.
    uint32_t staged = 0;
    for (uint32_t rowsLeft = copyHeight; rowsLeft > 0; --rowsLeft) {
        uint32_t percent = (uint32_t(copyHeight) * 100 - rowsLeft * 100) / copyHeight;
        if (relay.cancelled(int16_t(percent))) return ERR_CANCELLED;
        // The staged rows go out when the next one would not fit.
        if (staged + fileRowBytes > stagingBytes) {
            if (fileWrite(file, stagingArea, staged) < 0) return ERR_WRITE_FAILED;
            staged = 0;
        }
        // Host rows from bottom up to top: the file's bottom-up order.
        uint32_t y = uint32_t(image->bottom) - (uint32_t(copyHeight) - rowsLeft);
        const uint8_t* srcRow = hostPixelAddress(*image, y, image->left);
        // The flush above left room for this row.
        assert(staged + fileRowBytes <= stagingBytes);
        uint8_t* const fileRow = stagingArea + staged;
        if (bitCount == 1) {
            extractBitRow(fileRow, srcRow, image->left, int16_t(copyWidth));
        } else {
            copyForward(fileRow, srcRow, low16(hostRowBytes));
        }
        fillBytes(fileRow + hostRowBytes, 0, low16(padBytes));
        staged += fileRowBytes;
    }

    return writeWhole(file, stagingArea, staged);
}

int16_t writeBmpFile(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay)
{
    int16_t code = validateImageAccepting1Bit(image);
    if (code != RESULT_OK) return code;
    // Validation lets a null pixel buffer through untested; the rows need one,
    // and 1- and 8-bit files need the host's palette.
    if (image->bits == nullptr) return ERR_BAD_REGION;
    if (image->header->biBitCount != 24 && image->palette == nullptr) return ERR_BAD_REGION;
    if (!rectangleInsideStride(*image)) return ERR_BAD_REGION;

    // A target that is there but cannot be replaced refuses the save before
    // anything is written.
    code = checkReplaceable(file);
    if (code != RESULT_OK) {
        fileLeaveClosed(file, code);
        return ERR_OPEN_FAILED;
    }
    int16_t failedStep = RESULT_OK;
    {
        // The new file is written beside the target and takes its place only
        // once it is whole; on every other path it goes again and the target
        // stays as it was.
        ReplacementFile replacement;
        code = replacement.create(file);
        if (code == RESULT_OK) code = writeContents(replacement.record(), *image, relay);
        if (code == RESULT_OK) code = replacement.replace(file);
        if (code != RESULT_OK) failedStep = replacement.lastResult();
    }
    // The host's record tells what failed: the file operation's own code
    // where one failed, else the answer (a cancel, no memory).
    fileLeaveClosed(file, code == RESULT_OK ? int16_t(RESULT_OK) : failedStep < 0 ? failedStep : code);
    return code;
}
