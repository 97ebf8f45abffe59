// SPDX-License-Identifier: MIT
// hex_text.h - bytes as hex in test failures: "0A FF 03 ... (900 bytes)".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first `shown` bytes of p[0..n), two hex digits each, space-separated;
// "... (n bytes)" after them when there are more.
std::string hexText(const uint8_t* p, size_t n, size_t shown = 36);
inline std::string hexText(const std::vector<uint8_t>& b, size_t shown = 36)
{
    return hexText(b.data(), b.size(), shown);
}
