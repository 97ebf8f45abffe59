// SPDX-License-Identifier: MIT
// palette_reader.cpp - a BMP file's colour table into the host's palette
// buffer as 4-byte entries (blue, green, red, 0).
// The parsed header supplies the table's offset, entry count and entry size;
// the file operations do the I/O. The whole table comes in with one read into
// a working buffer that is cleared first, so entries a short file does not
// supply arrive as colour 0, as do all of a table the seek cannot reach; at
// most 256 entries are delivered. A table larger than the buffer limit is
// refused with ERR_NO_MEMORY before any read. Files of 16, 24 and 32 bits
// deliver none. The pixel reader takes the same table, through
// readColourTable, to expand palette files into 24-bit images.
#include "reader/palette_reader.h"

#include <cstdint>
#include <cstring>

#include "common/work_buffer.h"
#include "fileio/file_ops.h"
#include "format/bmp_file_layout.h"

namespace {

// No table larger than this is read (ERR_NO_MEMORY): it bounds the working
// memory a hostile entry count can claim, and hosts see that code for it.
constexpr uint32_t PALETTE_BUFFER_LIMIT = 32767;
// The host's palette buffer has room for this many 4-byte entries.
constexpr uint16_t MAX_DELIVERED_ENTRIES = 256;

}  // namespace

bool deliversPalette(uint16_t bitCount)
{
    return bitCount != 16 && bitCount != 24 && bitCount != 32;
}

int16_t readPalette(HGLOBAL file, const ParsedHeader& header, uint8_t* palette)
{
    if (!deliversPalette(header.info.biBitCount)) return RESULT_OK;

    if (fileOpenForWork(file, FILE_MODE_READ) < 0) return ERR_OPEN_FAILED;
    const int16_t delivered = readColourTable(file, header, palette);
    fileClose(file);
    return delivered;
}

int16_t readColourTable(HGLOBAL file, const ParsedHeader& header, uint8_t* destination)
{
    // From the file's start, wherever the file stands. A table the seek
    // cannot reach (2 GiB or more in, or a failed seek) is not read: its
    // entries stay colour 0, never the file's headers taken from its start.
    const uint32_t offset = header.paletteOffset;
    const bool atTable = offset <= uint32_t(INT32_MAX) && fileSeek(file, int32_t(offset), FILE_BEGIN) == RESULT_OK;

    // At most 4 * 65535 bytes: computed in 32 bits, never wrapped to 16.
    const uint32_t size = uint32_t(header.entryBytes) * header.paletteCount;
    if (size > PALETTE_BUFFER_LIMIT) return ERR_NO_MEMORY;
    if (size == 0) return 0;  // an empty table: nothing to read, nothing delivered

    WorkBuffer table;
    if (!table.allocate(size)) return ERR_NO_MEMORY;
    if (atTable) fileRead(file, table.data(), size);  // a short or failed read leaves zeros behind
    return convertPalette(table.data(), header.entryBytes, destination, header.paletteCount);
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
