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
#include "host/image_descriptor.h"
#include "host/progress_relay.h"
#include "reader/channel_scaling.h"
#include "reader/palette_expansion.h"

// File bytes are read into an area of this size, one read a refill: a
// read() costs far more than its copy, so the blocks are large. The area
// holds any uncompressed row the host can take whole (WIDEST_ROW_BYTES) and
// the longest legal compressed row (two code bytes a pixel of the decoders'
// widest row, and its end escape).
constexpr uint32_t READ_AREA_BYTES = 65536;
static_assert(READ_AREA_BYTES >= WIDEST_ROW_BYTES, "the read area holds the widest row");

// The RLE decoders count a row's pixels in a signed 16-bit width: a
// compressed file whose rows hold more pixels is refused.
constexpr uint64_t RLE_CAPACITY_LIMIT = 32767;

// Validation, headers and tables, pixel rows, palette: the whole of one read
// (steps 2 to 6 above), through one open of the file. Sets paletteEntries
// and clears bit 0 of flags after a successful read; leaves them alone on
// failure. The record's file is closed on entry and on return.
int16_t readBitmapInto(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay);

// The smaller of the (validated) rectangle's size and the file's. A
// top-down file counts |biHeight| rows; a file 65536 pixels wide or wider
// keeps its whole width.
CopySize copySizeFor(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);

// Whether the file's shape, depth and compression suit the host image:
// RESULT_OK, ERR_BAD_FORMAT (negative width, height -2^31, compressed rows
// wider than the decoders' signed 16-bit width), ERR_BAD_DEPTH (a bit count
// the host depth does not take: 1 into 1, 8 or 24; 2, 4, 8 into 8 or 24; 16,
// 24, 32 into 24) or ERR_BAD_COMPRESSION (a compression the module does not
// decode for the depth: RLE8 but on 8 bits, RLE4 but on 4, bit fields but on
// 16, 24 and 32 (24 bits: only the standard masks, tested with the tables),
// alpha bit fields but on 16 and 32, 3 or 4 in a 64-byte OS/2 header, any
// other value but 0; a top-down compressed file).
int16_t checkFileSuitsHost(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);

// What a read takes along besides its rows: the colour table a palette file
// is expanded through into a 24-bit image (EXPANSION_TABLE_BYTES: 256
// entries, black where the file has none), or the channel scales of a 16- or
// 32-bit file. A working buffer of its own, made before the first row, only
// for the files that need one of them; the other is null.
struct ReadTables {
    const uint8_t* colours = nullptr;
    const PixelScales* scales = nullptr;
};

// The row loop, with the file open at the first pixel row, a header
// checkFileSuitsHost has passed, its copy size and the tables prepared for
// it (null when it needs none); percentages go to the relay. RESULT_OK (also
// when the data ends early), ERR_CANCELLED, ERR_BAD_COMPRESSION (bad RLE
// codes) or ERR_NO_MEMORY.
// dataHeld: the bytes of pixel data the file holds, where the read asked for
// them (READ_LENGTH_UNKNOWN otherwise).
constexpr uint64_t READ_LENGTH_UNKNOWN = UINT64_MAX;
int16_t readRows(HGLOBAL file, ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader, CopySize copy,
                 const ReadTables* tables, const ProgressRelay& relay, uint64_t dataHeld = READ_LENGTH_UNKNOWN);

// Whether the host's rows are the file's rows byte for byte, so that the
// row loop can read them straight into the host: a 1-, 8- or 24-bit file
// (uncompressed, or 24-bit with standard bit fields) into a host of its
// depth, the rectangle the file's whole width from column 0, rows of whole
// 4-byte words (no pad, no bits past the picture in the last byte) that fit
// the read area, the stride exactly one row, and the rows in the file's
// order rising in memory. A 24-bit read goes so only where the file's
// length says a row is there whole: of a row the data ends inside, a pixel
// cut short must not reach the host.
bool hostRowsAreFileRows(const ImageDescriptor& image, const BITMAPINFOHEADER& fileHeader, CopySize copy);

// Bytes of one uncompressed row: ((biWidth * biBitCount + 31) / 32) * 4, in
// 64 bits (a negative width counts as 0).
uint64_t fileRowBytes(const BITMAPINFOHEADER* fileHeader);
