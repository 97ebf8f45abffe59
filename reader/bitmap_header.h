// SPDX-License-Identifier: MIT
// bitmap_header.h - the module's one parser of BMP headers.
#pragma once
#include <cstdint>
#include "bmp.h"

// What the headers of one file say, as the readers use it: the header
// record normalised, where the pixels and the colour table are, and where
// the header read left the file.
struct ParsedHeader {
    // Either header kind as an info header, with its defaults filled in.
    BITMAPINFOHEADER info;
    // bfOffBits as stored, any 32-bit value (2^31 and above is an offset no
    // seek takes).
    uint32_t pixelDataOffset;
    // Where the colour table starts: 14 + the stored header size, modulo
    // 2^32 (a size of 0xFFFFFFFF gives 13).
    uint32_t paletteOffset;
    // The low 16 bits of biClrUsed after its default, 0 to 65535 entries.
    uint16_t paletteCount;
    // Bytes of one colour-table entry: 4 after an info header, 3 after a
    // core header.
    uint8_t entryBytes;
    // Where the file stands after the header read: HEADERS_READ_BYTES, or
    // the file's end when it ends before (26 for a 26-byte file). The masks'
    // and the colour table's reads seek unless they begin right there.
    uint32_t readEnd;
};

// The header read asks for the file header and 40 bytes behind it.
constexpr uint32_t HEADERS_READ_BYTES = 54;

// With the record's file open at its start: reads the file header and 40
// bytes of the bitmap header, in one read, and normalises either header
// kind into *header. A header size up to 12 is a core header, any larger one
// an info header. RESULT_OK, or ERR_BAD_FORMAT for a file without the "BM"
// signature or too short for its header: one that ends inside the 14-byte
// file header or inside the header size field, before the 12 bytes of a
// core header, or before min(size, 40) bytes of an info header. Bytes past
// the file's end, like those past a declared size below 40, read as 0. Any
// header size, width or height passes; depth and compression are the
// callers' to judge. The file stays open, at header->readEnd when the
// headers were read. On a refusal *header is all zeros: a header that
// cannot be read hands nothing on.
int16_t parseBitmapHeader(HGLOBAL file, ParsedHeader* header);

// The same on the (closed) record's file, opened for this (shared with
// other readers) and closed again: RESULT_OK, ERR_OPEN_FAILED or
// ERR_BAD_FORMAT.
int16_t readBitmapHeader(HGLOBAL file, ParsedHeader* header);
