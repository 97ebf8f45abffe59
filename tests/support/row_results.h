// SPDX-License-Identifier: MIT
// row_results.h - a row decoder's answer (a RowStatus beside its count) as
// the tests' tables and reference decoders write it: one value, the count a
// finished row took (0 and up: bytes, or bits for Huffman rows), or one of
// the negative values below for the row's other endings.
#pragma once
#include <cstdint>
#include <string>

#include "decode/row_cursor.h"
#include "decode/row_status.h"

constexpr int32_t ROW_END_OF_BITMAP = -1;
constexpr int32_t ROW_END_OF_DATA = -2;
constexpr int32_t ROW_INCOMPLETE = -3;
constexpr int32_t ROW_MALFORMED = -4;
constexpr int32_t ROW_READ_FAILED = -5;

// The value of a result: Done's bytes, or its status's value.
int32_t rowCode(RowResult result);

// The value of a Huffman row's result: Done's bits from startBit to the
// next row's first bit (cursor.endBit of the byte at the count).
int32_t bitRowCode(RowResult result, const RowCursor& cursor, uint32_t startBit);

// As text for test failures: "6 taken", "ROW_INCOMPLETE".
std::string rowResultText(int32_t code);
