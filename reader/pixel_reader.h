// SPDX-License-Identifier: MIT
// pixel_reader.h - READBITMAP's work: a file's rows into a host rectangle.
//
// How one READBITMAP flows, and what each step hands on. Every value lives
// on the stack of the one call; nothing is kept between calls. The read
// opens the file once, and every byte it reads comes through that open; a
// file the host left open is closed before it and opened again after it.
// 1. The export (read_bitmap_export.cpp) builds the ProgressRelay from the
//    host's progress record (host/progress_relay.h), closes a file the host
//    left open (fileio/open_state.h) and calls readBitmapInto on a copy of
//    the host's descriptor, with where the processor's features come from
//    (common/cpu_features.h: processorFeatures, which answers none in the
//    module's plain test build).
// 2. readBitmapInto validates the copy (host/image_descriptor.cpp) and
//    opens the file, the read's one open (FILE_MODE_READ_SHARED: other
//    readers may hold the file too, no writer may).
// 3. parseBitmapHeader (bitmap_header.cpp) reads both headers in one read
//    through fileRead (fileio/file_ops.cpp, over _lread) and hands on a
//    ParsedHeader: the normalised record, the pixel and colour-table
//    offsets, the entry count and size, and readEnd, where the read left the
//    file (54, or the end of a shorter file).
// 4. classifyFile (file_kind.cpp) turns the header, once, into a FileClass:
//    the file's kind, or why the module does not read it; readCodeFor adds
//    the host's depth and refuses what the row loop cannot read
//    (ERR_BAD_FORMAT, ERR_BAD_DEPTH, ERR_BAD_COMPRESSION). rowKindOf
//    (row_kinds.cpp) names the row kind of the pairing, whose entry in the
//    row-kind table says what its rows take along and how they are decoded
//    and stored.
// 5. prepareTables reads what the rows take along before the first one,
//    seeking unless it begins at readEnd: the masks of a 24-bit bit-fields
//    file (they must be the standard ones; nothing is kept), the masks of a
//    16- or 32-bit file (channel_masks.cpp) turned into PixelScales, or the
//    colour table of a palette file going into a 24-bit image
//    (readColourTable). They go on as ReadTables, in a working buffer.
// 6. readPixelData, for 24-bit rows that may go straight into the host,
//    asks the file's length (fileSeekEnd, a seek to its end: a row cut short
//    must not go in place); it seeks to pixelDataOffset and calls readRows
//    (row_loop.cpp) with a RowSource: the header, the file and row kinds,
//    the copy size of copySizeFor, the tables, the features' query and that
//    length.
// 7. readRows plans the read once (planRows, row_plan.cpp): the read area's,
//    the decode's, the store's and the row order's plans, the decode and the
//    store picked from the row kind's entry (their SSE2 twins where the
//    features, asked once and only for a kind that has twins, have SSE2). Its loop reads the pixel data front to back
//    through fileRead (read_area.cpp), into the read area or, for rows the
//    host holds as the file does, straight into the host's rows; it takes
//    each row, decoding and storing it through the plan's pointers, and
//    each row answers a RowStatus (decode/row_status.h), which one place
//    maps to the read's code at its end. Each percentage goes to the relay,
//    that is to the host's callback. The tables are freed.
// 8. readPalette (palette_reader.cpp), where the host gave a palette
//    buffer, seeks to paletteOffset and reads paletteCount entries of
//    entryBytes, from the same ParsedHeader: the headers are not read again
//    (16-, 24-, 32- and 64-bit files deliver none, with no file operation).
//    readBitmapInto closes the file; that close is the work's last file
//    operation and leaves its outcome in lastResult.
// 9. The export copies the descriptor back and reopens a file the host had
//    left open (FILE_MODE_READ, exclusive), whose answer becomes the result.
#pragma once
#include <cstdint>
#include "bmp.h"
#include "common/cpu_features.h"
#include "host/image_descriptor.h"
#include "host/progress_relay.h"

// Validation, headers and tables, pixel rows, palette: the whole of one read
// (steps 2 to 8 above), through one open of the file. Sets paletteEntries
// and clears bit 0 of flags after a successful read; leaves them alone on
// failure. The record's file is closed on entry and on return. features:
// where the processor's features come from, for the rows' decoders and
// stores.
int16_t readBitmapInto(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay, CpuFeaturesQuery features);

// The smaller of the (validated) rectangle's size and the file's. A
// top-down file counts |biHeight| rows; a file 65536 pixels wide or wider
// keeps its whole width.
CopySize copySizeFor(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);
