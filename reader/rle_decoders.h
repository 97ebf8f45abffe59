// rle_decoders.h - one row of BI_RLE8 / BI_RLE4 data to one byte per pixel,
// and the spreading of packed 4-bit rows.
#pragma once
#include <cstdint>

// Decodes one row from src, reading no byte at or beyond src + available.
// width: the row's pixel capacity (negative: ERR_BAD_COMPRESSION at once).
// Returns the bytes the row took (its end-of-line escape included),
// RLE_END_OF_BITMAP, ERR_BAD_COMPRESSION, or RLE_ROW_INCOMPLETE when the row
// does not end within the available bytes (an absolute run's pad byte must be
// among them). A code whose own two bytes prove the row malformed (a run
// longer than the pixels still free, the delta escape) is ERR_BAD_COMPRESSION
// even when the bytes behind it are missing.
int32_t decodeRle8Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available);
int32_t decodeRle4Row(uint8_t* out, const uint8_t* src, int16_t width, uint32_t available);

// out[k] = nibble k of src, high nibble first; count <= 0 writes nothing.
void unpackNibbles(uint8_t* out, const uint8_t* src, int16_t count);
