// SPDX-License-Identifier: MIT
// read_model.h - a plain, pixel-at-a-time model of what READBITMAP stores for
// a file read whole into a host image of the file's own size: every kind of
// file a 1-, 8- or 24-bit host image takes (1, 2, 4, 8, 16, 24, 32 bits,
// RLE8 and RLE4 with the delta escape and rows that end early, palettes
// expanded for a 24-bit image). It walks the file's bytes as the format
// describes them, one code and one pixel at a time, and shares nothing with
// the module's code.
#pragma once
#include <cstdint>
#include <vector>

#include "support/bmp_fixture.h"

namespace readmodel {

constexpr int64_t UNTOUCHED = -1;

struct Expected {
    bool decided = true;        // false: the file is outside what the model decides
    int16_t result = 0;         // the read's result (RESULT_OK or an error code)
    int32_t width = 0;          // the picture's size
    int32_t height = 0;
    // Per picture row (from the top) and column: the value the host image
    // holds afterwards (an index for a 1- or 8-bit image, 0xRRGGBB for 24),
    // or UNTOUCHED.
    std::vector<int64_t> px;
    int64_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// The file's bytes read into a host image of hostDepth, width x height of
// the file, the whole image as the rectangle.
Expected expectRead(const fixture::Bytes& file, uint16_t hostDepth);

}  // namespace readmodel
