// SPDX-License-Identifier: MIT
// hex_text.cpp - bytes as hex for test failures, cut after the bytes asked
// for so that a long row does not flood the log.
#include "support/hex_text.h"

#include <cstdio>

std::string hexText(const uint8_t* p, size_t n, size_t shown)
{
    std::string s;
    char buf[4];
    const size_t count = n < shown ? n : shown;
    for (size_t k = 0; k < count; ++k) {
        std::snprintf(buf, sizeof buf, "%02X", p[k]);
        if (k != 0) s += ' ';
        s += buf;
    }
    if (count < n) s += " ... (" + std::to_string(n) + " bytes)";
    return s;
}
