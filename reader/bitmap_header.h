// SPDX-License-Identifier: MIT
// bitmap_header.h - the module's one parser of BMP headers.
#pragma once
#include <cstdint>
#include "bmp.h"

// Opens the (closed) record's file, reads the file header and 40 bytes of the
// bitmap header, normalises either header kind into *header with defaults,
// sets pixelDataOffset, hasInfoHeader, paletteOffset and paletteCount in
// moduleState, and closes the file. A header size up to 12 is a core header,
// any larger one an info header. RESULT_OK, ERR_OPEN_FAILED, or
// ERR_BAD_FORMAT for a file without the "BM" signature or with fewer than 40
// bytes behind the file header. Any header size, width or height passes;
// depth and compression are the callers' to judge.
int16_t readBitmapHeader(HGLOBAL file, BITMAPINFOHEADER* header);
