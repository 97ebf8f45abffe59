// SPDX-License-Identifier: MIT
// le_fields.h - little-endian field readers for file headers.
// Every multi-byte field the header code takes from a file, and every one the
// writer puts into one, passes through these; on our little-endian targets
// they compile to plain loads.
#pragma once
#include <cstdint>

inline uint16_t readLE16(const void* at)
{
    const uint8_t* p = static_cast<const uint8_t*>(at);
    return uint16_t(p[0] | (uint16_t(p[1]) << 8));
}

inline uint32_t readLE32(const void* at)
{
    const uint8_t* p = static_cast<const uint8_t*>(at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void writeLE16(void* at, uint16_t v)
{
    uint8_t* p = static_cast<uint8_t*>(at);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void writeLE32(void* at, uint32_t v)
{
    uint8_t* p = static_cast<uint8_t*>(at);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
