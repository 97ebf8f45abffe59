// SPDX-License-Identifier: MIT
// internal_codes.h - result codes that stay inside the module.
// They never leave an export; they sit apart from the public table on purpose.
#pragma once
#include <cstdint>
#include "bmp.h"

// RLE row decoders: the row does not end within the bytes the caller gave.
// The pixel reader refills and decodes the row again, or ends the read.
constexpr int32_t RLE_ROW_INCOMPLETE = -101;

// Huffman 1D row decoder: six EOL codes in a row (the end of the data) stand
// where a row's codes would start. The row loop stores no more rows.
constexpr int32_t HUFFMAN_END_OF_DATA = -102;
