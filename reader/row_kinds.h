// SPDX-License-Identifier: MIT
// row_kinds.h - how a file's row becomes host pixels: the row kind, one for
// each pairing of a file kind and a host depth that the reader takes, and
// the one table that says, for each kind, all the row loop does with its
// rows. Planning looks a read's kind up once and picks its decode and store
// (the plain ones, or their SSE2 twins where the processor has SSE2); the
// loop then calls through those pointers, once a row.
#pragma once
#include <cstdint>

#include "decode/row_cursor.h"
#include "reader/file_kind.h"
#include "reader/row_stores.h"

enum class RowKind : uint8_t {
    Bits1Into1,     // 1-bit rows merged into a 1-bit host row
    Bits1Into8,     // 1-bit indices spread to a byte each
    Bits2Into8,     // 2-bit indices spread to a byte each
    Bits4Into8,     // 4-bit indices spread to a byte each
    Bits8Into8,     // 8-bit indices copied
    Bits1Into24,    // 1-bit indices through the colour table
    Bits2Into24,    // 2-bit indices through the colour table
    Bits4Into24,    // 4-bit indices through the colour table
    Bits8Into24,    // 8-bit indices through the colour table
    Bits16,         // 16-bit pixels by their channel masks
    Bits24,         // 24-bit pixels copied
    Bits32,         // 32-bit pixels by their channel masks
    Bits64,         // 64-bit linear light into sRGB
    Rle8Into8,      // RLE8 rows decoded to an index a byte, copied
    Rle4Into8,      // RLE4 rows decoded to an index a byte, copied
    Rle8Into24,     // RLE8 rows decoded, through the colour table
    Rle4Into24,     // RLE4 rows decoded, through the colour table
    Rle24,          // RLE24 rows decoded to three bytes a pixel, copied
    HuffmanInto1,   // Huffman 1D rows decoded to a 1-bit row, merged as a 1-bit file's
    HuffmanInto8,   // the same, spread to a byte a pixel
    HuffmanInto24,  // the same, through the colour table
};
constexpr uint8_t ROW_KIND_COUNT = 21;

// What a kind's rows take along besides the file's bytes (prepared before
// the first row).
enum class RowTables : uint8_t {
    None,
    Colours,  // the colour table, as the 24-bit image takes it
    Scales,   // the channel scales of the file's masks
};

struct RowKindEntry {
    RowKind kind;            // the entry's own key: the table is in the enum's order
    bool compressed;         // the rows are codes, decoded before they are stored
    uint8_t pixelBits;       // one pixel of the row the store takes: the file's, or the decoded row's
    uint8_t hostBits;        // the host image's depth
    RowTables tables;        // what the rows take along
    uint8_t margin;          // bytes behind a decoded row its decoders may store into
    RowDecoder decodePlain;  // compressed kinds: a row's codes into the decode area
    RowDecoder decodeSse2;   // its SSE2 twin, where it has one
    RowStore storePlain;     // the row into the host row
    RowStore storeSse2;      // its SSE2 twin, where it has one
};
static_assert(sizeof(RowKindEntry) == 6 + 2 + 4 * sizeof(void*), "a table row: six bytes and four pointers");

// The kind's entry.
const RowKindEntry& rowKindEntry(RowKind kind);

// The row kind of a file of this kind read into a host image of hostBits
// (1, 8 or 24: a pairing that readCodeFor accepted).
RowKind rowKindOf(FileKind kind, uint16_t hostBits);
