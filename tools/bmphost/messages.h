// SPDX-License-Identifier: MIT
// messages.h - what a result code means, in words, for bmphost's users.
// The module reports only numbers; the words live here, in the host.
#pragma once
#include <cstdint>
#include <string>

// "ERR_BAD_COMPRESSION (-509): the RLE data is malformed, ..."
std::string codeMessage(int32_t code);
// The code's name, or its number when it is not in the table.
std::string codeName(int32_t code);
// The words alone ("the RLE data is malformed, ..."); empty for a value
// that is not in the table.
std::string codeMeaning(int32_t code);
