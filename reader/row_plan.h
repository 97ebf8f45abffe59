// SPDX-License-Identifier: MIT
// row_plan.h - what one read's row loop does, worked out once before the
// first byte is read, from the file's header and kind, the host's
// descriptor, the copy size, the tables and what the processor runs: small
// plans for the read area, the decode, the store and the row order, each
// returned by value from what the read is, none from another's fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bmp.h"
#include "common/cpu_features.h"
#include "decode/channel_scaling.h"
#include "decode/row_cursor.h"
#include "host/image_descriptor.h"
#include "reader/file_kind.h"
#include "reader/row_kinds.h"
#include "reader/row_stores.h"

// What a read takes along besides its rows: the colour table a palette file
// is expanded through into a 24-bit image (EXPANSION_TABLE_BYTES: 256
// entries, black where the file has none), or the channel scales of a 16- or
// 32-bit file (RowTables of the row kind). A working buffer of its own, made
// before the first row, only for the reads that need one of them; the other
// is null.
struct ReadTables {
    const uint8_t* colours = nullptr;
    const PixelScales* scales = nullptr;
};

// What one read's rows are: the file's header, its kind (one the host image
// takes: readCodeFor passed it) and the row kind of that pairing, the copy
// size, the tables prepared for them (null when the kind needs none), what
// the processor runs (asked once, by planRows, and only for a row kind
// with SSE2 twins), and dataHeld, the bytes of pixel data the file holds
// where the read asked for them (READ_LENGTH_UNKNOWN otherwise).
constexpr uint64_t READ_LENGTH_UNKNOWN = UINT64_MAX;
struct RowSource {
    const BITMAPINFOHEADER* header;
    FileKind kind;
    RowKind rowKind;
    CopySize copy;
    const ReadTables* tables;
    CpuFeaturesQuery features;
    uint64_t dataHeld = READ_LENGTH_UNKNOWN;
};

// How the read area serves the rows (its rule at ReadArea).
struct AreaPlan {
    uint64_t fileRowBytes;  // one uncompressed row as the file stores it
    uint32_t rowNeed;       // bytes of an uncompressed row the area must hold (0: compressed)
    uint32_t lookAhead;     // bytes the loop keeps ready past a row's first byte
    uint32_t fill;          // how far a refill fills the area
    bool streamed;          // uncompressed rows wider than the area
    bool inPlace;           // the host's rows are the file's rows, byte for byte
    uint64_t dataHeld;      // the pixel data's bytes the file holds, where the read asked
};

// How a compressed row is decoded (no decoder: uncompressed rows).
struct DecodePlan {
    RowDecoder decoder;    // the row kind's, or its SSE2 twin
    uint16_t capacity;     // RLE: the pixels a row holds, its padded row's
    uint16_t fileWidth;    // the file's width: a delta's bound, a Huffman row's pixels
    uint32_t decodeBytes;  // the decode area behind the read area, with the decoders' margin
    uint8_t pixelBytes;    // bytes of a decoded pixel that a row's tail is cleared in (0: bit rows)
};

// How a row is stored into the host.
struct StorePlan {
    RowStore store;    // the row kind's, or its SSE2 twin
    StoreSetup setup;  // the bits of the row's pixels, the column, the tables
    uint16_t width;    // pixels stored a row (the copy width)
};

// Which rows are stored, and where.
struct OrderPlan {
    uint32_t rowsToPass;   // rows gone through before the first stored one
    uint16_t rowsToStore;  // the copy height
    uint8_t* firstDest;    // host address of the first stored row
    ptrdiff_t destStep;    // from one stored row to the next
};

struct RowPlan {
    AreaPlan area;
    DecodePlan decode;
    StorePlan store;
    OrderPlan order;
};

// The plan of a read whose source readCodeFor accepted for the image.
RowPlan planRows(const ImageDescriptor& image, const RowSource& source);

// Whether the host's rows are the file's rows byte for byte, so that the
// row loop can read them straight into the host: a row kind that stores the
// file's bytes as they are (1-bit rows into a 1-bit host, 8-bit indices into
// 8 bits, 24-bit colours), the rectangle the file's whole width from column
// 0, rows of whole 4-byte words (no pad, no bits past the picture in the
// last byte) that fit the read area, the stride exactly one row, and the
// rows in the file's order rising in memory. A 24-bit read goes so only
// where the file's length says a row is there whole: of a row the data ends
// inside, a pixel cut short must not reach the host.
bool hostRowsAreFileRows(const ImageDescriptor& image, const BITMAPINFOHEADER& fileHeader, RowKind kind, CopySize copy);
