// SPDX-License-Identifier: MIT
// pixel_reader.h - READBITMAP's work: a file's rows into a host rectangle.
//
// How one READBITMAP flows, and which step sets or reads which moduleState
// field (host/module_state.h). The export (read_bitmap_export.cpp) sets
// hostCallback, hostContext and internalProgress, closes a file the host left
// open and calls readPixels on a copy of the host's descriptor. readPixels
// validates the copy (host/image_descriptor.cpp). readBitmapHeader
// (bitmap_header.cpp) opens the file, reads its headers through fileRead
// (fileio/file_ops.cpp, which calls _lread), sets pixelDataOffset,
// paletteOffset, paletteCount and hasInfoHeader, and closes it. readPixels
// opens the file again; setCopySizes sets copyWidth and copyHeight;
// checkFileDepth refuses what the row loop cannot read; the seek goes to
// pixelDataOffset. readRows (row_loop.cpp) reads copyWidth and copyHeight
// into its plan, and its loop reads the pixel data through fileRead and
// reports each percentage through progressCancelled
// (host/progress_relay.cpp), which calls internalProgress, that is the
// host's callback with hostContext. After the close, readPalette
// (palette_reader.cpp) reads the headers again, which sets the same four
// fields anew, and reads paletteCount entries at paletteOffset, 4 or 3 bytes
// each by hasInfoHeader. The export copies the descriptor back and reopens a
// file the host had left open.
#pragma once
#include <cstdint>
#include "bmp.h"
#include "host/image_descriptor.h"
#include "reader/channel_scaling.h"
#include "reader/palette_expansion.h"

// File bytes are read into an area of this size, one read a refill: a
// read() costs far more than its copy, so the blocks are large. The area
// holds any uncompressed row the host can take whole (WIDEST_ROW_BYTES) and
// the longest legal compressed row (two code bytes a pixel of the decoders'
// widest row, and its end escape).
constexpr uint32_t READ_AREA_BYTES = 65536;
static_assert(READ_AREA_BYTES >= WIDEST_ROW_BYTES, "the read area holds the widest row");

// The RLE decoders count a row's pixels in a signed 16-bit width: a
// compressed file whose rows hold more pixels is refused.
constexpr uint64_t RLE_CAPACITY_LIMIT = 32767;

// Validation, header, open, copy sizes, file checks, seek, row loop, close and
// palette. Sets paletteEntries and clears bit 0 of flags after a successful
// read; leaves them alone on failure. The record's file is closed on entry
// and on return.
int16_t readPixels(HGLOBAL file, ImageDescriptor* image);

// copyWidth and copyHeight in moduleState from the (validated) rectangle and
// the file's header: the smaller of the rectangle's size and the file's. A
// top-down file counts |biHeight| rows; a file 65536 pixels wide or wider
// keeps its whole width.
void setCopySizes(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);

// Whether the file's shape, depth and compression suit the host image:
// RESULT_OK, ERR_BAD_FORMAT (negative width, height -2^31, compressed rows
// wider than the decoders' signed 16-bit width), ERR_BAD_DEPTH (a bit count
// the host depth does not take: 1 into 1, 8 or 24; 2, 4, 8 into 8 or 24; 16,
// 24, 32 into 24) or ERR_BAD_COMPRESSION (a compression the module does not
// decode for the depth: RLE8 but on 8 bits, RLE4 but on 4, bit fields but on
// 16 and 32, 3 or 4 in a 64-byte OS/2 header, any other value but 0; a
// top-down compressed file).
int16_t checkFileDepth(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);

// What a read takes along besides its rows: the colour table a palette file
// is expanded through into a 24-bit image (EXPANSION_TABLE_BYTES: 256
// entries, black where the file has none), or the channel scales of a 16- or
// 32-bit file. A working buffer of its own, made before the first row, only
// for the files that need one of them; the other is null.
struct ReadTables {
    const uint8_t* colours = nullptr;
    const PixelScales* scales = nullptr;
};

// The row loop, with the file open at the first pixel row, the copy sizes
// set, a header checkFileDepth has passed and the tables prepared for it
// (null when it needs none). RESULT_OK (also when the data ends early),
// ERR_CANCELLED, ERR_BAD_COMPRESSION (bad RLE codes), ERR_BAD_FORMAT (a row
// the read area cannot hold) or ERR_NO_MEMORY.
int16_t readRows(HGLOBAL file, ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader, const ReadTables* tables);

// Bytes of one uncompressed row: ((biWidth * biBitCount + 31) / 32) * 4, in
// 64 bits (a negative width counts as 0).
uint64_t fileRowBytes(const BITMAPINFOHEADER* fileHeader);
