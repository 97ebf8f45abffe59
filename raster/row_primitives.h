// row_primitives.h - byte-wise row routines shared by reader, writer and fill.
// Bit rows are most significant bit first. Bit routines use only column mod 8;
// a count below 1 reads and writes nothing. Byte counts use their low 16 bits.
#pragma once
#include <cstdint>

extern const uint8_t LEFT_MASKS[8];   // i high bits set: the bits before position i
extern const uint8_t RIGHT_MASKS[8];  // 7 - i low bits set: the bits after position i

// Writes count source bits into dst from bit position column mod 8; every
// other destination bit keeps its value. Touches dst bytes 0..(i+n-1)/8 and
// reads (n+7)/8 source bytes.
void mergeBitRow(uint8_t* dst, const uint8_t* src, uint16_t column, int16_t count);

// Copies count bits starting at bit position column mod 8 of src into dst
// from its bit 7; the bits after them in the last byte become 0. Writes
// exactly (n+7)/8 bytes, reads src bytes 0..(i+n-1)/8.
void extractBitRow(uint8_t* dst, const uint8_t* src, uint16_t column, int16_t count);

uint8_t* fillBytes(uint8_t* dst, uint32_t value, uint32_t count);
// Front to back; safe for overlapping regions when dst is at or before src.
uint8_t* copyForward(uint8_t* dst, const uint8_t* src, uint32_t count);
