// SPDX-License-Identifier: MIT
// palette_reader.h - a file's colour table into the host's palette buffer.
#pragma once
#include <cstdint>
#include "bmp.h"

// Entries delivered (0..256) or a negative code. The record's file is closed
// on entry and on return. Files of 16, 24 and 32 bits deliver none (0) and
// leave the buffer untouched.
int16_t readPalette(HGLOBAL file, uint8_t* palette);

// With the file open and readBitmapHeader's values in moduleState: the
// colour table converted into destination (room for 256 entries), as
// readPalette delivers it. Entries delivered, or ERR_NO_MEMORY for a table
// larger than the working buffer's limit or one that cannot be allocated.
int16_t readColourTable(HGLOBAL file, uint8_t* destination);

// Converts min(count, 256) entries (4- or 3-byte by moduleState.hasInfoHeader)
// into 4-byte entries with a 0 fourth byte. Returns the number converted.
int16_t convertPalette(const uint8_t* source, uint8_t* destination, uint16_t count);
