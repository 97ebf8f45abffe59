// SPDX-License-Identifier: MIT
// codes.cpp - result codes as text for test failures: the name from the
// public table with the value, or the bare value when it is not in the table.
#include "support/codes.h"

#include "bmp.h"

std::string codeText(int32_t code)
{
    const char* name = bmpResultName(code);
    if (name == nullptr) return std::to_string(code);
    return std::string(name) + " (" + std::to_string(code) + ")";
}
