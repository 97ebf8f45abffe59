// SPDX-License-Identifier: MIT
// row_results.cpp - row decoders' answers as the tests' values and text.
#include "support/row_results.h"

// Translates a row decoder's result into the single signed number that test tables compare, and
// that number into text for failure messages. A finished row becomes its count, zero or more, so
// the negative codes cannot collide with it. bitRowCode shares the other endings with rowCode and
// differs just in counting bits.
int32_t rowCode(RowResult result)
{
    switch (result.status) {
    case RowStatus::Done: return int32_t(result.bytes);
    case RowStatus::EndOfBitmap: return ROW_END_OF_BITMAP;
    case RowStatus::EndOfData: return ROW_END_OF_DATA;
    case RowStatus::Incomplete: return ROW_INCOMPLETE;
    case RowStatus::Malformed: return ROW_MALFORMED;
    case RowStatus::ReadFailed: return ROW_READ_FAILED;
    }
    return ROW_MALFORMED;
}

int32_t bitRowCode(RowResult result, const RowCursor& cursor, uint32_t startBit)
{
    if (result.status != RowStatus::Done) return rowCode(result);
    // With startBit 3, 2 bytes taken and endBit 5, the row took 16 + 5 - 3 = 18 bits.
    return int32_t(8 * result.bytes + cursor.endBit - startBit);
}

std::string rowResultText(int32_t code)
{
    switch (code) {
    case ROW_END_OF_BITMAP: return "ROW_END_OF_BITMAP";
    case ROW_END_OF_DATA: return "ROW_END_OF_DATA";
    case ROW_INCOMPLETE: return "ROW_INCOMPLETE";
    case ROW_MALFORMED: return "ROW_MALFORMED";
    case ROW_READ_FAILED: return "ROW_READ_FAILED";
    default: return code >= 0 ? std::to_string(code) + " taken" : "unknown " + std::to_string(code);
    }
}
