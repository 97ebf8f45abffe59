// SPDX-License-Identifier: MIT
// kind_references.h - plain, pixel-at-a-time models of the rarer row kinds,
// for tests to hold the module's fast routines to: a 24-bit RLE row decoder
// that reads a byte at a time, a Huffman 1D row decoder that reads a bit at a
// time and walks the code lists of the fixture writer, and the 64-bit
// channel formula computed in double.
#pragma once
#include <cstdint>
#include <vector>

namespace reference {

// What a row decoder answered: its result as support/row_results.h writes
// it (bytes or bits taken, or a negative ROW_ value), and on success the
// row's pixels and where it left the position.
struct RowAnswer {
    int32_t result = 0;
    std::vector<uint8_t> pixels;  // RLE24: 3 * reached bytes; Huffman: the packed row
    uint16_t reached = 0;         // RLE24 only
    uint8_t rowsDown = 0;
    uint16_t nextColumn = 0;
};

// One row of 24-bit RLE codes, a pixel at a time: the results of
// decodeRle24RowPlain (ROW_INCOMPLETE, ROW_END_OF_BITMAP, ROW_MALFORMED or
// the bytes taken) for a row of capacity pixels, a file of fileWidth pixels
// and codes starting at column start.
RowAnswer rle24Row(const uint8_t* src, uint32_t available, uint32_t capacity, uint16_t fileWidth, uint16_t start);

// One row of Huffman 1D codes from bit startBit, a bit at a time: the
// results of decodeHuffmanRowPlain (the bits taken from startBit,
// ROW_END_OF_DATA, ROW_INCOMPLETE or ROW_MALFORMED), with the packed row of
// (width + 7) / 8 bytes on success.
RowAnswer huffmanRow(const uint8_t* src, uint32_t available, uint32_t startBit, uint32_t width);

// The 8-bit sRGB value of a 64-bit file's channel v: clamped to 0..8192,
// x = v / 8192, the sRGB transfer function, times 255, rounded half up.
uint8_t srgbOfLinear(int16_t v);
double srgbUnrounded(int16_t v);  // the same before rounding, times 255
// 3 bytes a pixel, B, G, R, from 8 bytes a pixel.
std::vector<uint8_t> linear64Row(const uint8_t* src, uint32_t pixels);

}  // namespace reference
