// SPDX-License-Identifier: MIT
// codes.h - result codes as text in test failures: "ERR_BAD_REGION (-501)".
#pragma once
#include <cstdint>
#include <string>

std::string codeText(int32_t code);

// A row decoder's answer: bytes or bits taken, a code of the table, or one
// of the codes internal to the module (RLE_ROW_INCOMPLETE,
// HUFFMAN_END_OF_DATA).
std::string rowResultText(int32_t result);
