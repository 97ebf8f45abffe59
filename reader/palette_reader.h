// SPDX-License-Identifier: MIT
// palette_reader.h - a file's colour table into the host's palette buffer.
#pragma once
#include <cstdint>
#include "bmp.h"
#include "reader/bitmap_header.h"

// Whether a file of this depth delivers a palette: 16-, 24-, 32- and 64-bit files
// deliver none, also when they carry a colour table (an "optimisation" list).
bool deliversPalette(uint16_t bitCount);

// A position for the readers below when the file may stand anywhere (after
// the rows, say): no table they read begins there (2^31 and above is never
// read), so they seek.
constexpr uint32_t POSITION_UNKNOWN = UINT32_MAX;

// The palette of the file whose headers are *header, for the host: entries
// delivered (0..256) or a negative code. With the record's file open,
// wherever it stands: the read seeks to the table, and the headers are not
// read again. Files of 16, 24, 32 and 64 bits deliver none (0), with no
// file operation, and leave the buffer untouched.
int16_t readPalette(HGLOBAL file, const ParsedHeader& header, uint8_t* palette);

// With the file open: the colour table's first min(count, 256) entries
// converted into destination (room for 256 entries), as readPalette
// delivers them. Entries delivered, ERR_FILE_IO when the platform fails the
// seek or the read (destination untouched), or ERR_NO_MEMORY when the
// working buffer (at most 1 KiB) cannot be had.
// position: where the file stands (POSITION_UNKNOWN when that is not
// known); no seek is made when it is at the table.
int16_t readColourTable(HGLOBAL file, const ParsedHeader& header, uint32_t position, uint8_t* destination);

// Converts min(count, 256) entries of entryBytes each (4 or 3) into 4-byte
// entries with a 0 fourth byte. Returns the number converted.
int16_t convertPalette(const uint8_t* source, uint32_t entryBytes, uint8_t* destination, uint16_t count);
