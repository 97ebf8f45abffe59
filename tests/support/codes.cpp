// SPDX-License-Identifier: MIT
// codes.cpp - result codes as text for test failures: the name from the
// public table with the value, or the bare value when it is not in the table.
#include "support/codes.h"

#include "bmp.h"
#include "common/internal_codes.h"

std::string codeText(int32_t code)
{
    const char* name = bmpResultName(code);
    if (name == nullptr) return std::to_string(code);
    return std::string(name) + " (" + std::to_string(code) + ")";
}

std::string rowResultText(int32_t result)
{
    if (result == RLE_ROW_INCOMPLETE) return "RLE_ROW_INCOMPLETE (" + std::to_string(result) + ")";
    if (result == HUFFMAN_END_OF_DATA) return "HUFFMAN_END_OF_DATA (" + std::to_string(result) + ")";
    return codeText(result);
}
