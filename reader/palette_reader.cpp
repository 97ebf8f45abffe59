// SPDX-License-Identifier: MIT
// palette_reader.cpp - a BMP file's colour table into the host's palette
// buffer as 4-byte entries (blue, green, red, 0).
// The parsed header supplies the table's offset, entry count and entry size;
// the file operations do the I/O, on the file the caller holds open. Only
// the entries that can be used, the first 256 at most, come in, with one
// read into a working buffer of at most 1 KiB that is cleared first, so
// entries a short file does not supply arrive as colour 0, as do all of a
// table no seek can reach (2 GiB or more into the file). A seek or read the
// platform fails is ERR_FILE_IO, with nothing delivered. Files of 16, 24, 32
// and 64 bits deliver none. The pixel reader takes the same table, through
// readColourTable, to expand palette files into 24-bit images.
#include "reader/palette_reader.h"

#include <cstdint>
#include <cstring>

#include "common/work_buffer.h"
#include "fileio/file_ops.h"
#include "format/bmp_file_layout.h"

namespace {

// The host's palette buffer has room for this many 4-byte entries, and a
// colour table for a 24-bit image holds as many: entries past them are
// never read.
constexpr uint16_t MAX_DELIVERED_ENTRIES = 256;

}  // namespace

bool deliversPalette(uint16_t bitCount)
{
    return bitCount != 16 && bitCount != 24 && bitCount != 32 && bitCount != 64;
}

int16_t readPalette(HGLOBAL file, const ParsedHeader& header, uint8_t* palette)
{
    if (!deliversPalette(header.info.biBitCount)) return RESULT_OK;
    return readColourTable(file, header, POSITION_UNKNOWN, palette);
}

int16_t readColourTable(HGLOBAL file, const ParsedHeader& header, uint32_t position, uint8_t* destination)
{
    // From the file's start, wherever the file stands. A table the seek
    // cannot reach is not read: its entries stay colour 0, never the file's
    // headers taken from its start.
    const uint32_t offset = header.paletteOffset;
    const bool reachable = offset <= uint32_t(INT32_MAX);
    const bool there = offset == position;
    const bool seekFailed = reachable && !there && fileSeek(file, int32_t(offset), FILE_BEGIN) != RESULT_OK;

    const uint16_t count = header.paletteCount > MAX_DELIVERED_ENTRIES ? MAX_DELIVERED_ENTRIES : header.paletteCount;
    const uint32_t size = uint32_t(header.entryBytes) * count;  // at most 1 KiB
    if (size == 0) return 0;                                    // an empty table: nothing to read, nothing delivered
    if (seekFailed) return ERR_FILE_IO;

    WorkBuffer table;
    if (!table.allocate(size)) return ERR_NO_MEMORY;
    // The end of the file inside the table (a short read, or none at all)
    // leaves zeros behind; a failed read delivers nothing.
    if (reachable && fileRead(file, table.data(), size) == ERR_FILE_IO) return ERR_FILE_IO;
    return convertPalette(table.data(), header.entryBytes, destination, count);
}

int16_t convertPalette(const uint8_t* source, uint32_t entryBytes, uint8_t* destination, uint16_t count)
{
    const uint16_t n = count > MAX_DELIVERED_ENTRIES ? MAX_DELIVERED_ENTRIES : count;
    const uint32_t step = entryBytes;
    std::memset(destination, 0, uint32_t(n) * 4u);
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* from = source + k * step;
        uint8_t* to = destination + k * 4u;
        to[0] = from[0];  // blue
        to[1] = from[1];  // green
        to[2] = from[2];  // red; the fourth byte keeps its 0
    }
    return int16_t(n);
}
