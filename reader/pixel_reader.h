// pixel_reader.h - READBITMAP's work: a file's rows into a host rectangle.
#pragma once
#include <cstdint>
#include "bmp.h"
#include "host/image_descriptor.h"

// File bytes are read into an area of this size; compressed files may
// enlarge it once per read.
constexpr uint32_t READ_AREA_BYTES = WIDEST_ROW_BYTES;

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
// wider than the decoders' signed 16-bit width), ERR_BAD_DEPTH (bit count not
// 1, 4, 8 or 24, or a host depth neither the file's nor twice it) or
// ERR_BAD_COMPRESSION (RLE8 on a file that is not 8-bit, RLE4 on one that is
// not 4-bit, a top-down compressed file).
int16_t checkFileDepth(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);

// The row loop, with the file open at the first pixel row and the copy sizes
// set. RESULT_OK (also when the data ends early), ERR_CANCELLED,
// ERR_BAD_COMPRESSION, ERR_BAD_FORMAT, ERR_BAD_DEPTH or ERR_NO_MEMORY.
int16_t readRows(HGLOBAL file, ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);

// Bytes of one uncompressed row: ((biWidth * biBitCount + 31) / 32) * 4, in
// 64 bits (a negative width counts as 0).
uint64_t fileRowBytes(const BITMAPINFOHEADER* fileHeader);
