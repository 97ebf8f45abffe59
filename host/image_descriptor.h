// SPDX-License-Identifier: MIT
// image_descriptor.h - validation of a host image's descriptor, and the one
// place that turns (row, column) of a host image into an address.
// Bottom-up images (positive biHeight) keep row y at
// bits + (biHeight - 1 - y) * rowBytes; top-down images (negative biHeight)
// at bits + y * rowBytes. Rows are counted from the top of the picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include "bmp.h"

// Validation keeps every rectangle within the limits of bmp.h. Its widest row
// is 4048 pixels of 24 bits; the reader's read area and the writer's staging
// area are at least this large, so one row of the widest rectangle always
// fits whole.
constexpr uint32_t WIDEST_ROW_BYTES = 3 * BMP_WIDTH_LIMIT;

// The part of a rectangle that one read or write moves. Reading: 0 to 32384
// pixels wide (4048 above 1 bit), 0 to 32768 rows, the smaller of the
// rectangle and the file. Writing: the whole rectangle, at least 1 by 1.
struct CopySize {
    uint16_t width;
    uint16_t height;
};

// The descriptor's rules, in the order that decides the code. A null bits
// passes untested. ERR_BAD_REGION: a null header, a negative biWidth, a
// biHeight of -2^31, a right column at or beyond the image's width (its low
// 16 bits) or the width limit, a bottom row at or beyond the image's rows or
// the row limit, a stride shorter than biBitCount * biWidth / 8.
// ERR_COMPRESSED_TARGET: a header that announces compression. ERR_BAD_DEPTH:
// a depth other than 8 or 24. The rectangle is put in order (left <= right,
// top <= bottom) before the first rule that reads it, and stays so in the
// record whatever the code.
int16_t validateImage(ImageDescriptor* image);

// As validateImage, but a 1-bit header's ERR_BAD_DEPTH becomes RESULT_OK.
int16_t validateImageAccepting1Bit(ImageDescriptor* image);

// True when every row of the rectangle ends within the host's row stride.
// Validation truncates a 1-bit row's size (10 pixels pass with 1 byte), so a
// rectangle that reaches the last, partly used byte of such a row would reach
// past the stride, and past the buffer at the row last in memory. The pixel
// transfers (reader, writer, fill) refuse such a rectangle with ERR_BAD_REGION.
bool rectangleInsideStride(const ImageDescriptor& image);

// Address of the byte holding column x of row y (from the top) of a validated
// host image with a non-null bits: the row's start plus (x * biBitCount) / 8,
// computed from the header's whole 32-bit biHeight.
uint8_t* hostPixelAddress(const ImageDescriptor& image, uint32_t y, uint32_t x);

// Signed distance in bytes from a row to the row above it in the picture:
// +rowBytes for a bottom-up image, -rowBytes for a top-down one.
ptrdiff_t hostRowStepUp(const ImageDescriptor& image);
