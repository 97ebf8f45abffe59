// bitmap_header.h - the module's one parser of BMP headers.
#pragma once
#include <cstdint>
#include "bmp.h"

// Opens the (closed) record's file, reads the file header and 40 bytes of the
// bitmap header, normalises either header kind into *header with defaults,
// sets pixelDataOffset, hasInfoHeader, paletteOffset and paletteCount in
// moduleState, and closes the file. RESULT_OK, ERR_OPEN_FAILED, ERR_BAD_FORMAT.
int16_t readBitmapHeader(HGLOBAL file, BITMAPINFOHEADER* header);
