// narrowing.h - the module's 16-bit truncations, each named for what it
// does. Many values the format and the host's records hold are 16-bit:
// widths and heights count by their low 16 bits, and the file calls and the
// host's callback answer 16-bit codes. Every such wrap goes through one of
// these, so the module's -Wconversion shows any other.
#pragma once
#include <cstdint>

// The low 16 bits of a 32-bit value.
constexpr uint16_t low16(uint32_t value)
{
    return uint16_t(value & 0xFFFFu);
}

// The low 16 bits of a signed 32-bit value (two's complement).
constexpr uint16_t low16(int32_t value)
{
    return low16(uint32_t(value));
}

// The low 16 bits of a value, read as a signed 16-bit value.
constexpr int16_t lowSigned16(uint32_t value)
{
    return int16_t(low16(value));
}

constexpr int16_t lowSigned16(int32_t value)
{
    return int16_t(low16(value));
}
