// palette_reader.h - a file's colour table into the host's palette buffer.
#pragma once
#include <cstdint>
#include "bmp.h"

// Entries delivered (0..256) or a negative code. The record's file is closed
// on entry and on return.
int16_t readPalette(HGLOBAL file, uint8_t* palette);

// Converts min(count, 256) entries (4- or 3-byte by moduleState.hasInfoHeader)
// into 4-byte entries with a 0 fourth byte. Returns the number converted.
int16_t convertPalette(const uint8_t* source, uint8_t* destination, uint16_t count);
