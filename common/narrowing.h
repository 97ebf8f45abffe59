// SPDX-License-Identifier: MIT
// narrowing.h - the module's 16-bit truncations, each named for what it
// does. Many values the format and the host's records hold are 16-bit:
// widths and heights count by their low 16 bits, and the file calls and the
// host's callback answer 16-bit codes. Every such wrap goes through one of
// these, so the module's -Wconversion shows any other. There is one form for
// each 32-bit integer type the module meets: int32_t and uint32_t, and long
// and unsigned long, which the Windows headers' LONG and DWORD are.
#pragma once
#include <cstdint>

// The low 16 bits of a value (two's complement for a signed one).
constexpr uint16_t low16(uint32_t value)
{
    return uint16_t(value & 0xFFFFu);
}

constexpr uint16_t low16(int32_t value)
{
    return low16(uint32_t(value));
}

constexpr uint16_t low16(unsigned long value)
{
    static_assert(sizeof(unsigned long) == 4, "a 32-bit module");
    return low16(uint32_t(value));
}

constexpr uint16_t low16(long value)
{
    static_assert(sizeof(long) == 4, "a 32-bit module");
    return low16(uint32_t(value));
}

// The low 16 bits of a value, read as a signed 16-bit value.
template <typename T>
constexpr int16_t lowSigned16(T value)
{
    return int16_t(low16(value));
}
