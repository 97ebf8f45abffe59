// SPDX-License-Identifier: MIT
// pixel_reader.h - READBITMAP's work: a file's rows into a host rectangle.
//
// How one READBITMAP flows, and what each step hands on. Every value lives
// on the stack of the one call; nothing is kept between calls. The file is
// opened once, and every byte of the read comes through that one open.
// 1. The export (read_bitmap_export.cpp) builds the ProgressRelay from the
//    host's progress record (host/progress_relay.h), closes a file the host
//    left open (fileio/open_state.h) and calls readBitmapInto on a copy of
//    the host's descriptor.
// 2. readBitmapInto validates the copy (host/image_descriptor.cpp) and
//    opens the file, the read's one open (FILE_MODE_READ_SHARED: other
//    readers may hold the file too, no writer may).
// 3. parseBitmapHeader (bitmap_header.cpp) reads both headers in one read
//    through fileRead (fileio/file_ops.cpp, over _lread) and hands on a
//    ParsedHeader: the normalised record, the pixel and colour-table
//    offsets, the entry count and size, and readEnd, where the read left the
//    file (54, or the end of a shorter file). checkFileSuitsHost refuses
//    what the row loop cannot read.
// 4. prepareTables reads what the rows need before the first one, seeking
//    unless it begins at readEnd: the masks of a 16- or 32-bit file
//    (channel_masks.cpp) turned into PixelScales, the masks of a 24-bit
//    bit-fields file (they must be the standard ones; nothing is kept), or
//    the colour table of a palette file going into a 24-bit image
//    (readColourTable). They go on as ReadTables.
// 5. readPixelData asks a 24-bit read whose rows may go straight into the
//    host for the file's length (a seek to its end: a row cut short must not
//    go in place), seeks to pixelDataOffset and calls readRows (row_loop.cpp)
//    with the copy size of copySizeFor, the tables, the relay and that
//    length. readRows plans the read once (planRows); its loop reads the
//    pixel data through fileRead, into the read area or, for rows the host
//    holds as the file does, straight into the host's rows, and reports each
//    percentage to the relay, that is to the host's callback. The tables are
//    freed.
// 6. readPalette (palette_reader.cpp) seeks to paletteOffset and reads
//    paletteCount entries of entryBytes, from the same ParsedHeader: the
//    headers are not read again. readBitmapInto closes the file; that close
//    is the work's last file operation and leaves its outcome in lastResult.
// 7. The export copies the descriptor back and reopens a file the host had
//    left open (FILE_MODE_READ, exclusive).
#pragma once
#include <cstdint>
#include "bmp.h"
#include "common/cpu_features.h"
#include "host/image_descriptor.h"
#include "host/progress_relay.h"

// Validation, headers and tables, pixel rows, palette: the whole of one read
// (steps 2 to 6 above), through one open of the file. Sets paletteEntries
// and clears bit 0 of flags after a successful read; leaves them alone on
// failure. The record's file is closed on entry and on return. cpu: what
// the processor runs, as the export asked it; the rows' decoders and stores
// are chosen by it.
int16_t readBitmapInto(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay, CpuFeatures cpu);

// The smaller of the (validated) rectangle's size and the file's. A
// top-down file counts |biHeight| rows; a file 65536 pixels wide or wider
// keeps its whole width.
CopySize copySizeFor(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);
